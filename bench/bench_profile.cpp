// Signs in the Kassora profile the XDG variables point at (the token in the
// OS secret store) and caches the 50,000-product catalogue, through the
// product's own sign-in and selling screen against a scripted server.
// bench_startup runs it before timing start-ups from that stored session.
#include "bench_shop.h"

#include "platform/connectivity_monitor.h"
#include "platform/service_registry.h"
#include "preferences.h"

#include <QCoreApplication>
#include <QCoroTask>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    ServiceRegistry services;
    ServiceRegistry::setCurrent(&services);
    // The real preference store and queue, as the host registers them.
    PluginRegistrar preferences = services.registrarFor(QStringLiteral("PreferenceStore"));
    plugins::registerPreferences(preferences);
    PluginRegistrar database = services.registrarFor(QStringLiteral("SqliteDatabase"));
    plugins::registerSqlite(database);
    services.setConnectivity(std::make_unique<FakeConnectivityMonitor>()); // online, to the scripted server
    QCoro::waitFor(services.preferences()->open());

    QString error;
    if (!bench::seedSignedInShop(bench::shopCatalogue(), &error)) {
        std::fprintf(stderr, "bench_profile: %s\n", qPrintable(error));
        return 1;
    }
    if (services.preferences()->tokenIsProcessOnly()) {
        std::fprintf(stderr, "bench_profile: no secret store; run inside dbus-run-session and scripts/with-keyring\n");
        return 1;
    }
    return 0;
}
