#include "platform/profile_lock.h"

#include <QFile>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace platform {

ProfileLock::~ProfileLock()
{
    // The file stays: a terminal that opened it just before it was removed
    // would lock the removed file, and the next one a new file of that name,
    // both believing they hold the profile.
    if (m_fd >= 0)
        ::close(m_fd);
}

ProfileLock::Result ProfileLock::tryLock(const QString &path)
{
    if (m_fd >= 0)
        return Result::Locked;
    const QByteArray name = QFile::encodeName(path);
    int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    // A lock needs no write access: a file left read-only still refuses a second terminal.
    const bool writable = fd >= 0;
    if (fd < 0 && errno == EACCES)
        fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return Result::Unavailable;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(fd);
        return error == EWOULDBLOCK ? Result::HeldByAnother : Result::Unavailable;
    }
    m_fd = fd;
    // The holder's process id, for whoever looks; nothing reads it back.
    char pid[24];
    const int length = std::snprintf(pid, sizeof pid, "%ld\n", static_cast<long>(::getpid()));
    if (writable && ::ftruncate(fd, 0) == 0)
        (void)!::write(fd, pid, static_cast<size_t>(length));
    return Result::Locked;
}

} // namespace platform
