#pragma once

namespace platform {

// Reads fontconfig's configuration and font cache, which Qt's font database
// would otherwise read on its first use. Safe on any thread and before the
// application object exists, so it can overlap the connection to the display.
// The icon font is taken from its TrueType file where the system also has the
// compressed web copies, which FreeType would inflate on every start.
void loadFontConfig();

} // namespace platform
