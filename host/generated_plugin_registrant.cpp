/*
 * Gives the platform plug-ins a registrar each, fetched by name from the registry, and logs a
 * plug-in that throws so that those after it are still registered.
 */
#include "generated_plugin_registrant.h"

#include "platform/service_registry.h"

#include <QDebug>

#include <exception>

namespace {

using Register = void (*)(PluginRegistrar &);

// Fetching the registrar is inside the try as well, so a failure there is also confined to this
// plug-in. The registry must not be null.
void registerPlugin(ServiceRegistry *registry, const char *name, Register registerWith)
{
    // A plug-in that fails leaves its service unavailable; start-up goes on.
    try {
        PluginRegistrar registrar = registry->registrarFor(QString::fromLatin1(name));
        registerWith(registrar);
    } catch (const std::exception &e) {
        qWarning().noquote() << "Kassora: plug-in" << name << "failed to register:" << e.what();
    } catch (...) {
        qWarning().noquote() << "Kassora: plug-in" << name << "failed to register.";
    }
}

} // namespace

void RegisterGeneratedPlugins(ServiceRegistry *registry)
{
    registerPlugin(registry, "ConnectivityMonitor", &plugins::registerConnectivity);
    registerPlugin(registry, "PrintService", &plugins::registerPrinting);
    registerPlugin(registry, "PreferenceStore", &plugins::registerPreferences);
    registerPlugin(registry, "SqliteDatabase", &plugins::registerSqlite);
}
