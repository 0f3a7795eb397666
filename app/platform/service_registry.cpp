/*
 * Owns the platform services and gives the rest of the program access to them through one
 * process-wide current registry. The plug-in functions build the concrete services and hand them
 * over through a registrar; the registry then owns them. Static lookups give null until a registry
 * is made current and holds the service asked for, so callers must test the result.
 */
#include "service_registry.h"

#include "../db_helper.h"
#include "../preferences.h"
#include "connectivity_monitor.h"
#ifdef KASSORA_NETLINK_MONITOR
#include "netlink_connectivity_monitor.h"
#else
#include "network_information_monitor.h"
#endif
#include "paths.h"
#include "print_service.h"
#include "secret_store.h"

namespace {
// Not owned: setCurrent stores the bare pointer, and the registry's destructor clears it.
ServiceRegistry *g_current = nullptr;
}

ServiceRegistry::ServiceRegistry() = default;

ServiceRegistry::~ServiceRegistry()
{
    // Another registry may have become current since, and it must stay so. The members are
    // destroyed after this body, so a service's destructor no longer finds this registry through
    // current().
    if (g_current == this)
        g_current = nullptr;
}

ServiceRegistry *ServiceRegistry::current()
{
    return g_current;
}

Preferences *ServiceRegistry::currentPreferences()
{
    return g_current ? g_current->preferences() : nullptr;
}

DatabaseHelper *ServiceRegistry::currentDatabase()
{
    return g_current ? g_current->database() : nullptr;
}

ConnectivityMonitor *ServiceRegistry::currentConnectivity()
{
    return g_current ? g_current->connectivity() : nullptr;
}

bool ServiceRegistry::isOnline()
{
    ConnectivityMonitor *monitor = currentConnectivity();
    // No monitor counts as offline.
    return monitor && !ConnectivityMonitor::isOffline(monitor->checkConnectivity());
}

void ServiceRegistry::setCurrent(ServiceRegistry *registry)
{
    g_current = registry;
}

PluginRegistrar ServiceRegistry::registrarFor(const QString &pluginName)
{
    // Repeated calls add the name again. The registrar keeps a reference to this registry, which
    // must outlive it.
    m_plugins.append(pluginName);
    return PluginRegistrar(*this, pluginName);
}

void ServiceRegistry::setConnectivity(std::unique_ptr<ConnectivityMonitor> service)
{
    // Replacing a service destroys the former one, so pointers obtained earlier from the getter
    // dangle. The other setters behave alike.
    m_connectivity = std::move(service);
}

void ServiceRegistry::setPrintService(std::unique_ptr<PrintService> service)
{
    m_print = std::move(service);
}

void ServiceRegistry::setPreferences(std::unique_ptr<Preferences> service)
{
    m_preferences = std::move(service);
}

void ServiceRegistry::setDatabase(std::unique_ptr<DatabaseHelper> service)
{
    m_database = std::move(service);
}

namespace plugins {

void registerConnectivity(PluginRegistrar &registrar)
{
#ifdef KASSORA_NETLINK_MONITOR
    registrar.registry().setConnectivity(std::make_unique<NetlinkConnectivityMonitor>());
#else
    registrar.registry().setConnectivity(std::make_unique<NetworkInformationConnectivityMonitor>());
#endif
}

void registerPrinting(PluginRegistrar &registrar)
{
    registrar.registry().setPrintService(std::make_unique<SystemPrintService>());
}

void registerPreferences(PluginRegistrar &registrar)
{
    registrar.registry().setPreferences(
        std::make_unique<Preferences>(paths::configDir(), std::make_shared<KeychainSecretStore>()));
}

void registerSqlite(PluginRegistrar &registrar)
{
    registrar.registry().setDatabase(std::make_unique<DatabaseHelper>(paths::dataDir()));
}

} // namespace plugins
