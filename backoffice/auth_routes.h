#pragma once

namespace backoffice {

class Router;
class Store;
struct ServerConfig;

// POST login (public) and POST logout.
void addAuthRoutes(Router &router, Store &store, const ServerConfig &config);

} // namespace backoffice
