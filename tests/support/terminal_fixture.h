#pragma once

#include "db_helper.h"
#include "platform/connectivity_monitor.h"
#include "platform/secret_store.h"
#include "platform/service_registry.h"
#include "preferences.h"
#include "scripted_http_server.h"
#include "test_env.h"

#include <QCoroTask>

#include <memory>

// What a unit test of a screen needs of a terminal: a fresh profile, the
// scripted back office as the API base URL, and the registry holding a
// signed-in preference store, a fake connectivity monitor and (for the shop's
// screens) the offline database. A test class inherits it, calls
// setUpTerminal() in init() and tearDownTerminal() in cleanup().
struct TerminalSetup {
    bool connectivity = true;
    bool database = true;
    const char *token = "t"; // the signed-in bearer token
};

struct TerminalFixture {
    std::unique_ptr<TestProfile> profile;
    std::unique_ptr<ScriptedHttpServer> server;
    std::unique_ptr<ServiceRegistry> services;
    FakeConnectivityMonitor *network = nullptr;

    void setUpTerminal(TerminalSetup setup = {})
    {
        profile = std::make_unique<TestProfile>();
        server = std::make_unique<ScriptedHttpServer>();
        TestProfile::setBaseUrl(server->baseUrl());
        services = std::make_unique<ServiceRegistry>();
        if (setup.connectivity) {
            auto monitor = std::make_unique<FakeConnectivityMonitor>();
            network = monitor.get();
            services->setConnectivity(std::move(monitor));
        }
        services->setPreferences(std::make_unique<Preferences>(profile->configDir(), std::make_shared<MemorySecretStore>()));
        if (setup.database)
            services->setDatabase(std::make_unique<DatabaseHelper>(profile->dataDir()));
        ServiceRegistry::setCurrent(services.get());
        QCoro::waitFor(services->preferences()->open());
        QCoro::waitFor(services->preferences()->setString(QLatin1String(prefkeys::authToken), QString::fromLatin1(setup.token)));
    }

    void tearDownTerminal()
    {
        ServiceRegistry::setCurrent(nullptr);
        services.reset();
        network = nullptr;
        server.reset();
        profile.reset();
    }
};
