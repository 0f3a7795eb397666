#include "font_config.h"

#include <fontconfig/fontconfig.h>

#include <sys/stat.h>

namespace platform {

namespace {

// Debian's fonts-material-design-icons-iconfont ships the same font three
// times; fontconfig lists the WOFF2 copy last, so Qt would use that one.
constexpr char kIconTrueType[] = "/usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf";
constexpr char kIconWebCopies[] = R"(<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
  <selectfont>
    <rejectfont>
      <glob>/usr/share/fonts/woff/material-design-icons-iconfont/*</glob>
    </rejectfont>
  </selectfont>
</fontconfig>
)";

} // namespace

void loadFontConfig()
{
    FcConfig *config = FcInitLoadConfig();
    if (!config)
        return; // Qt's own FcInit reports it
    struct stat info {};
    if (::stat(kIconTrueType, &info) == 0 && S_ISREG(info.st_mode))
        FcConfigParseAndLoadFromMemory(config, reinterpret_cast<const FcChar8 *>(kIconWebCopies), FcFalse);
    // The current configuration takes its own reference. If another thread
    // set one first, both are complete, and the last one set is used.
    if (FcConfigBuildFonts(config))
        FcConfigSetCurrent(config);
    FcConfigDestroy(config);
}

} // namespace platform
