#pragma once

#include <QString>

// Everything a terminal stores lives under the XDG folders, so one machine
// can run several terminals with separate profiles.
namespace paths {

QString configDir(); // $XDG_CONFIG_HOME/Kassora
QString dataDir();   // $XDG_DATA_HOME/Kassora
QString cacheDir();  // $XDG_CACHE_HOME/Kassora: what can be made again

// Creates the file empty and owner-only unless it exists (SQLite then gives
// its journals the same permissions). False with the reason in *error.
bool ensurePrivateFile(const QString &path, QString *error);

} // namespace paths
