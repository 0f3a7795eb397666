/*
 * Redirects the process's XDG folders into the profile's temporary folder through environment
 * variables, which stay set after the profile is gone; configDir() and dataDir() must keep
 * matching those paths.
 */
#include "test_env.h"

#include <QDirIterator>
#include <QFile>

TestProfile::TestProfile()
{
    qputenv("XDG_CONFIG_HOME", (m_dir.path() + QStringLiteral("/config")).toLocal8Bit());
    qputenv("XDG_DATA_HOME", (m_dir.path() + QStringLiteral("/data")).toLocal8Bit());
    qputenv("XDG_CACHE_HOME", (m_dir.path() + QStringLiteral("/cache")).toLocal8Bit());
}

QString TestProfile::configDir() const
{
    return m_dir.path() + QStringLiteral("/config/Kassora");
}

QString TestProfile::dataDir() const
{
    return m_dir.path() + QStringLiteral("/data/Kassora");
}

void TestProfile::setBaseUrl(const QString &url)
{
    qputenv("KASSORA_API_BASE_URL", url.toUtf8());
}

QByteArray TestProfile::allFileBytes() const
{
    QByteArray all;
    // Hidden files count too. Contents are joined without a separator and in no fixed order, so
    // search the result rather than compare it.
    QDirIterator it(m_dir.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (file.open(QIODevice::ReadOnly))
            all += file.readAll();
    }
    return all;
}
