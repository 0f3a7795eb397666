#pragma once

namespace backoffice {

class Router;
class Store;
struct ServerConfig;

// The shop: pos/data, pos/customer, pos/sale, pos/sale/{id},
// pos/sales-history, pos/daily-stats, pos/transfer, pos/direct-payment.
// All answer in the {"success", "message"} shape.
void addRetailRoutes(Router &router, Store &store, const ServerConfig &config);

} // namespace backoffice
