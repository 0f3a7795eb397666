/*
 * Builds the program's folder paths, without creating them, and creates files only their owner can
 * read.
 */
#include "paths.h"

#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace paths {

QString configDir()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/Kassora");
}

QString dataDir()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Kassora");
}

QString cacheDir()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + QStringLiteral("/Kassora");
}

bool ensurePrivateFile(const QString &path, QString *error)
{
    if (QFileInfo::exists(path))
        return true;
    QFile file(path);
    // The permissions apply from creation, so no wider ones ever show. NewOnly fails if another
    // process made the file since the first test; the second test counts that as success.
    if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner)
        || QFileInfo::exists(path))
        return true;
    *error = QStringLiteral("cannot create ") + path + QStringLiteral(": ") + file.errorString();
    return false;
}

} // namespace paths
