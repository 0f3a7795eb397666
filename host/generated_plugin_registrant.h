#pragma once

class ServiceRegistry;

// Registers the platform services the app library needs, in this order:
// connectivity monitor, print service, preference store, SQLite database.
void RegisterGeneratedPlugins(ServiceRegistry *registry);
