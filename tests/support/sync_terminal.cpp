// A retail terminal that signs in, runs the offline sync once and exits:
// the kill test starts it and kills it at random points.
//   sync_terminal <api base url> <profile folder> <email> <password>
#include "api_service.h"
#include "dashboard_screen.h"
#include "db_helper.h"
#include "platform/connectivity_monitor.h"
#include "platform/secret_store.h"
#include "platform/service_registry.h"
#include "preferences.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QSignalSpy>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 5)
        return 2;
    qputenv("KASSORA_API_BASE_URL", args[1].toUtf8());

    ServiceRegistry services;
    services.setConnectivity(std::make_unique<FakeConnectivityMonitor>());
    services.setPreferences(std::make_unique<Preferences>(args[2] + "/config", std::make_shared<MemorySecretStore>()));
    services.setDatabase(std::make_unique<DatabaseHelper>(args[2] + "/data"));
    ServiceRegistry::setCurrent(&services);
    QCoro::waitFor(services.preferences()->open());

    ApiService api;
    if (QCoro::waitFor(api.login(args[3], args[4])).value("success", false) != true)
        return 3;

    DashboardScreenState dashboard; // starts the sync; with nothing to await it is over already
    QSignalSpy finished(&dashboard, &DashboardScreenState::syncFinished);
    if (dashboard.syncing() && !finished.wait(60000))
        return 4;
    return 0;
}
