#include "library_preload.h"

#include <dlfcn.h>

namespace platform {

namespace {

// As QLibrary loads a plug-in that asks not to be unloaded, so the later load
// finds it as it is.
constexpr int kPluginFlags = RTLD_LAZY | RTLD_NODELETE;

constexpr const char *kQmlPlugins[] = {
    "QtQml/WorkerScript/libworkerscriptplugin.so",
    "QtQuick/Controls/libqtquickcontrols2plugin.so",
    "QtQuick/Controls/Material/libqtquickcontrols2materialstyleplugin.so",
    "QtQuick/Controls/Material/impl/libqtquickcontrols2materialstyleimplplugin.so",
    "QtQuick/Controls/Basic/libqtquickcontrols2basicstyleplugin.so",
    "QtQuick/Templates/libqtquicktemplates2plugin.so",
    "QtQuick/Layouts/libqquicklayoutsplugin.so",
};

} // namespace

std::vector<std::string> startLibraries(bool withStore)
{
    std::vector<std::string> paths;
    for (const char *plugin : kQmlPlugins)
        paths.push_back(std::string(KASSORA_QT_QML_DIR "/") + plugin);
    if (withStore)
        paths.emplace_back(KASSORA_QT_PLUGINS_DIR "/sqldrivers/libqsqlite.so");
    return paths;
}

void preloadStartLibraries(bool withStore)
{
    for (const std::string &path : startLibraries(withStore)) {
        if (void *library = ::dlopen(path.c_str(), kPluginFlags))
            ::dlclose(library);
    }
}

} // namespace platform
