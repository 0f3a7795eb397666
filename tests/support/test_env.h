#pragma once

#include <QString>
#include <QTemporaryDir>

// Points the XDG folders (and so every profile file) at a fresh temporary
// folder, and the API base URL at the given server.
class TestProfile
{
public:
    TestProfile();
    QString root() const { return m_dir.path(); }
    QString configDir() const;
    QString dataDir() const;
    static void setBaseUrl(const QString &url);
    // Every byte of every file under the profile.
    QByteArray allFileBytes() const;

private:
    QTemporaryDir m_dir;
};
