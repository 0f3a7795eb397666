#pragma once

namespace backoffice {

class Router;
class Store;
struct ServerConfig;

// The restaurant: res/pos-data, res/sync-live-cart, res/sales,
// res/sync-sales, res/sales-history, res/verify-passcode, res/sales/{id},
// res/live-tables, res/tables/create.
void addRestaurantRoutes(Router &router, Store &store, const ServerConfig &config);

} // namespace backoffice
