#pragma once

#include <QString>
#include <QStringList>

#include <memory>

class ConnectivityMonitor;
class PrintService;
class Preferences;
class DatabaseHelper;
class ServiceRegistry;

// What one plug-in gets to register itself with.
class PluginRegistrar
{
public:
    PluginRegistrar(ServiceRegistry &registry, QString pluginName)
        : m_registry(registry)
        , m_pluginName(std::move(pluginName))
    {
    }
    ServiceRegistry &registry() const { return m_registry; }
    const QString &pluginName() const { return m_pluginName; }

private:
    ServiceRegistry &m_registry;
    QString m_pluginName;
};

// The platform services the host provides before the library's entry runs.
// Tests make their own registry current, with fakes or real services on
// temporary folders.
class ServiceRegistry
{
public:
    ServiceRegistry();
    ~ServiceRegistry();
    ServiceRegistry(const ServiceRegistry &) = delete;
    ServiceRegistry &operator=(const ServiceRegistry &) = delete;

    static ServiceRegistry *current();
    static void setCurrent(ServiceRegistry *registry);
    // The current registry's services, or null.
    static Preferences *currentPreferences();
    static DatabaseHelper *currentDatabase();
    static ConnectivityMonitor *currentConnectivity();
    // The connectivity monitor's one-shot check reports a connection.
    static bool isOnline();

    PluginRegistrar registrarFor(const QString &pluginName);
    const QStringList &registeredPlugins() const { return m_plugins; }

    ConnectivityMonitor *connectivity() const { return m_connectivity.get(); }
    PrintService *printService() const { return m_print.get(); }
    Preferences *preferences() const { return m_preferences.get(); }
    DatabaseHelper *database() const { return m_database.get(); }

    void setConnectivity(std::unique_ptr<ConnectivityMonitor> service);
    void setPrintService(std::unique_ptr<PrintService> service);
    void setPreferences(std::unique_ptr<Preferences> service);
    void setDatabase(std::unique_ptr<DatabaseHelper> service);

private:
    QStringList m_plugins;
    std::unique_ptr<ConnectivityMonitor> m_connectivity;
    std::unique_ptr<PrintService> m_print;
    std::unique_ptr<Preferences> m_preferences;
    std::unique_ptr<DatabaseHelper> m_database;
};

// The library's side of each platform plug-in.
namespace plugins {
void registerConnectivity(PluginRegistrar &registrar);
void registerPrinting(PluginRegistrar &registrar);
void registerPreferences(PluginRegistrar &registrar);
void registerSqlite(PluginRegistrar &registrar);
} // namespace plugins
