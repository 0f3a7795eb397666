#include "catalogue_snapshot.h"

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

QString path(const Preferences &store)
{
    return QFileInfo(store.filePath()).absolutePath() + QStringLiteral("/pos_catalogue.snapshot");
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
    const QString file = path(store);
    if (QFileInfo::exists(file) && !QFile::remove(file))
        qWarning().noquote() << "Kassora: cannot remove the catalogue copy" << file;
}

} // namespace catalogue_snapshot
