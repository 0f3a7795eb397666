#include "catalogue_snapshot.h"

#include "platform/paths.h"
#include "preferences.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>

// Where the copy lives and which copy the store names; the copy's format is
// catalogue_snapshot.cpp's.
namespace catalogue_snapshot {

namespace {

quint64 s_generation = 0;

} // namespace

namespace {

const QString kFileName = QStringLiteral("/pos_catalogue.snapshot");

// Where earlier versions kept the copy: beside the preference store.
QString besideStore(const Preferences &store)
{
    return QFileInfo(store.filePath()).absolutePath() + kFileName;
}

} // namespace

// The copy is a cache of the stored catalogue: the profile in the standard
// place keeps it in the cache folder; a store kept elsewhere (another
// profile folder) keeps it beside itself, so profiles never share one.
QString path(const Preferences &store)
{
    const QString folder = QFileInfo(store.filePath()).absolutePath();
    if (QFileInfo(folder) == QFileInfo(paths::configDir()))
        return paths::cacheDir() + kFileName;
    return folder + kFileName;
}

std::optional<QByteArray> currentId(const Preferences &store)
{
    const std::optional<QString> id = store.getString(QLatin1String(prefkeys::offlinePosSnapshot));
    if (!id || id->size() != kIdLength)
        return std::nullopt;
    return id->toLatin1();
}

void forget(Preferences &store)
{
    ++s_generation;
    if (store.containsKey(QLatin1String(prefkeys::offlinePosSnapshot)))
        store.remove(QLatin1String(prefkeys::offlinePosSnapshot));
}

quint64 generation()
{
    return s_generation;
}

void adopt(Preferences &store, const QByteArray &id, quint64 since)
{
    if (since == s_generation)
        store.setString(QLatin1String(prefkeys::offlinePosSnapshot), QString::fromLatin1(id));
}

void erase(const Preferences &store)
{
    for (const QString &file : {path(store), besideStore(store)})
        if (QFileInfo::exists(file) && !QFile::remove(file))
            qWarning().noquote() << "Kassora: cannot remove the catalogue copy" << file;
}

void dropOldPlace(const Preferences &store)
{
    const QString old = besideStore(store);
    if (old != path(store) && QFileInfo::exists(old))
        QFile::remove(old);
}

} // namespace catalogue_snapshot
