#pragma once

#include "catalogue.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

class Preferences;

// A binary copy of the compact catalogue, kept beside the preference store,
// so a start reads it at disk speed instead of decoding megabytes of cached
// JSON. The cached JSON stays the record: the copy is used only while the
// store names it by id, and whatever rewrites the cache forgets it first.
namespace catalogue_snapshot {

// Any thread.
// A copy's id: 32 hex digits.
inline constexpr qsizetype kIdLength = 32;
QByteArray newId();
QByteArray encode(const Catalogue &catalogue, const QByteArray &id);
// nullopt unless the bytes are one whole, undamaged copy made under this id.
std::optional<Catalogue> decode(QByteArrayView bytes, const QByteArray &id);
// The same, with the products and the large texts read where they lie in
// `bytes`, which `storage` keeps alive for as long as the catalogue needs them.
std::optional<Catalogue> decodeInPlace(QByteArrayView bytes, const QByteArray &id, std::shared_ptr<const void> storage);
bool save(const QString &path, const QByteArray &bytes);
std::optional<Catalogue> load(const QString &path, const QByteArray &id);
// Checksum of the copy's contents (against damage on disk, not tampering).
quint64 digest(QByteArrayView bytes);

// UI thread (catalogue_snapshot_store.cpp).
QString path(const Preferences &store);
// The id of the copy that matches the cached catalogue, if any.
std::optional<QByteArray> currentId(const Preferences &store);
// Call before the cached catalogue text is replaced.
void forget(Preferences &store);
// Counts forget(); a copy made from the cache read at generation `since` is
// adopted only if the cache has not been forgotten since.
quint64 generation();
void adopt(Preferences &store, const QByteArray &id, quint64 since);
// At sign-out: the copy holds the customers' details too.
void erase(const Preferences &store);
// Removes a copy left where earlier versions kept it, once a new one is kept.
void dropOldPlace(const Preferences &store);

} // namespace catalogue_snapshot
