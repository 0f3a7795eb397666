// A restaurant terminal that signs in, sends its queued sales once and exits:
// the restaurant kill test starts it and kills it at random points.
//   res_sync_terminal <api base url> <profile folder> <email> <password>
// Prints "syncing" when the sync starts; exits 0 when the queue went, 1 when
// some of it stayed.
#include "api_service.h"
#include "platform/secret_store.h"
#include "platform/service_registry.h"
#include "preferences.h"
#include "res_user/res_checkout.h"

#include <QCoreApplication>
#include <QCoroTask>

#include <iostream>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 5)
        return 2;
    qputenv("KASSORA_API_BASE_URL", args[1].toUtf8());

    ServiceRegistry services;
    services.setPreferences(std::make_unique<Preferences>(args[2] + "/config", std::make_shared<MemorySecretStore>()));
    ServiceRegistry::setCurrent(&services);
    QCoro::waitFor(services.preferences()->open());

    ApiService api;
    if (QCoro::waitFor(api.login(args[3], args[4])).value("success", false) != true)
        return 3;

    ResOfflineSales queue;
    std::cout << "syncing" << std::endl;
    QCoro::waitFor(queue.syncOfflineData());
    const std::optional<Json> left = queue.queued();
    return left && left->empty() ? 0 : 1;
}
