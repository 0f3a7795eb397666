#pragma once

#include <QString>

namespace platform {

// One terminal per profile. An advisory lock on a file in the profile, held
// by the open descriptor: the kernel lets it go when the process ends, however
// it ends, so a terminal that was killed never locks its profile out. Nothing
// is synced to disk, which keeps the start free of a journal commit.
class ProfileLock
{
public:
    enum class Result { Locked, HeldByAnother, Unavailable };

    ProfileLock() = default;
    ~ProfileLock();
    ProfileLock(const ProfileLock &) = delete;
    ProfileLock &operator=(const ProfileLock &) = delete;

    // Locked: held until this object goes. HeldByAnother: a running process
    // holds it. Unavailable: the file cannot be opened or locked at all
    // (an unwritable profile, a file system without locks).
    Result tryLock(const QString &path);

private:
    int m_fd = -1;
};

} // namespace platform
