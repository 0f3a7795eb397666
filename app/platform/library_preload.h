#pragma once

#include <string>
#include <vector>

namespace platform {

// The libraries a start goes on to load on its busy threads: the QML plug-ins
// of the first screen's imports, and the SQLite driver when there is a
// preference store to open.
std::vector<std::string> startLibraries(bool withStore);

// Loads them, so that a worker can do it while the application object
// connects to the display; loaded here, they load again in no time there.
// A missing one is skipped: its own loader reports it.
void preloadStartLibraries(bool withStore);

} // namespace platform
