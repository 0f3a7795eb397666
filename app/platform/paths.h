#pragma once

#include <QString>

// Everything a terminal stores lives under the XDG folders, so one machine
// can run several terminals with separate profiles.
namespace paths {

QString configDir(); // $XDG_CONFIG_HOME/Kassora
QString dataDir();   // $XDG_DATA_HOME/Kassora

} // namespace paths
