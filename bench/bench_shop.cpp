/*
 * Builds a repeatable grocery catalogue by arithmetic and loads it into a terminal profile by
 * running the real sign-in and the real selling screen against a scripted HTTP server. The
 * environment comes first, then a registry made current with its services, then the seeding, which
 * takes the preference store from that registry. Blocking steps run the event loop on the calling
 * thread, so an application object must already exist. Nothing here is random: a product depends
 * on its index alone, so results from separate runs can be compared.
 */
#include "bench_shop.h"

#include "wait.h"

#include "api_service.h"
#include "catalogue_snapshot.h"
#include "db_helper.h"
#include "platform/connectivity_monitor.h"
#include "platform/print_service.h"
#include "platform/secret_store.h"
#include "platform/service_registry.h"
#include "pos_screen.h"
#include "preferences.h"
#include "scripted_http_server.h"

#include <QCoroTask>
#include <QScopeGuard>

#include <iterator>

namespace bench {

void prepareOffscreenWindows()
{
    qputenv("QT_QPA_UPDATE_IDLE_TIME", "0");
    // A variable that is set but empty still counts as set, so the fallback is not applied to it.
    // The idle time above is overwritten regardless.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (!qEnvironmentVariableIsSet("QT_QUICK_BACKEND"))
        qputenv("QT_QUICK_BACKEND", "software");
}

ScratchTerminal::ScratchTerminal()
{
    // These variables are process-wide, so they must be in place before any service below looks up
    // a folder, and two terminals alive at once would share the later one's folders.
    qputenv("XDG_CONFIG_HOME", (dir.path() + "/config").toLocal8Bit());
    qputenv("XDG_DATA_HOME", (dir.path() + "/data").toLocal8Bit());
    qputenv("XDG_CACHE_HOME", (dir.path() + "/cache").toLocal8Bit());
    auto monitor = std::make_unique<FakeConnectivityMonitor>();
    // The raw pointer is taken before ownership moves into the registry, since the move empties
    // monitor. It stays usable only while services keeps that monitor.
    network = monitor.get();
    services.setConnectivity(std::move(monitor));
    services.setPrintService(std::make_unique<SystemPrintService>());
    services.setPreferences(std::make_unique<Preferences>(dir.path() + "/config/Kassora",
                                                          std::make_shared<MemorySecretStore>()));
    services.setDatabase(std::make_unique<DatabaseHelper>(dir.path() + "/data/Kassora"));
    ServiceRegistry::setCurrent(&services);
    // Waits by running an event loop until open() has finished, so callers get a terminal whose
    // store needs no further waiting.
    QCoro::waitFor(services.preferences()->open());
}

// Clears the current pointer while the registry is still whole. The members then go in reverse
// order of declaration: services first, dir last, so the folder is deleted after the services that
// were given paths inside it.
ScratchTerminal::~ScratchTerminal()
{
    ServiceRegistry::setCurrent(nullptr);
}


namespace {

struct Item {
    const char *name;
    const char *category;
    // Has an effect only together with a size in kg; see sack in shopCatalogue.
    bool loose;
};

const char *const kBrands[] = {
    "Tata", "Aashirvaad", "Fortune", "Amul", "Britannia", "Parle", "Haldiram's", "MDH", "Everest", "Catch",
    "Saffola", "Dabur", "Patanjali", "Nestle", "Mother Dairy", "Nandini", "Priya", "Aachi", "Sakthi", "24 Mantra",
    "Organic India", "Daawat", "India Gate", "Kohinoor", "Lijjat", "Bikaji", "Sunfeast", "ITC", "Hindustan", "Godrej",
    "Surf", "Rin", "Vim", "Colgate", "Dettol", "Lifebuoy", "Himalaya", "Pears", "Red Label", "Bru",
};

// Position matters here and in the other two tables: inserting or reordering an entry renames
// products and shifts which ids are sacks.
const Item kItems[] = {
    {"Sugar", "Staples", true}, {"Brown Sugar", "Staples", true}, {"Sugar Free Cookies", "Bakery", false},
    {"Jaggery", "Staples", true}, {"Basmati Rice", "Grocery", true}, {"Sona Masoori Rice", "Grocery", true},
    {"Toor Dal", "Pulses", true}, {"Moong Dal", "Pulses", true}, {"Chana Dal", "Pulses", true},
    {"Urad Dal", "Pulses", true}, {"Masoor Dal", "Pulses", true}, {"Wheat Atta", "Staples", true},
    {"Maida", "Staples", true}, {"Besan", "Staples", true}, {"Rava", "Staples", true},
    {"Poha", "Breakfast", false}, {"Oats", "Breakfast", false}, {"Cornflakes", "Breakfast", false},
    {"Sunflower Oil", "Oils", false}, {"Mustard Oil", "Oils", false}, {"Groundnut Oil", "Oils", false},
    {"Coconut Oil", "Oils", false}, {"Desi Ghee", "Dairy", false}, {"Butter", "Dairy", false},
    {"Paneer", "Dairy", true}, {"Curd", "Dairy", false}, {"Toned Milk", "Dairy", false},
    {"Turmeric Powder", "Spices", false}, {"Red Chilli Powder", "Spices", false}, {"Garam Masala", "Spices", false},
    {"Coriander Powder", "Spices", false}, {"Cumin Seeds", "Spices", true}, {"Tea", "Beverages", false},
    {"Instant Coffee", "Beverages", false}, {"Mango Drink", "Beverages", false}, {"Marie Biscuit", "Bakery", false},
    {"Rusk", "Bakery", false}, {"Bread", "Bakery", false}, {"Namkeen Mixture", "Snacks", false},
    {"Bhujia", "Snacks", false}, {"Potato Chips", "Snacks", false}, {"Salted Peanuts", "Snacks", true},
    {"Toothpaste", "Personal Care", false}, {"Bath Soap", "Personal Care", false}, {"Shampoo", "Personal Care", false},
    {"Detergent Powder", "Household", false}, {"Dishwash Bar", "Household", false}, {"Floor Cleaner", "Household", false},
    {"Agarbatti", "Pooja", false}, {"Candy", "Confectionery", false},
};

const char *const kSizes[] = {
    "50 g", "100 g", "200 g", "250 g", "500 g", "1 kg", "2 kg", "5 kg", "10 kg", "25 kg",
    "100 ml", "200 ml", "500 ml", "1 L", "2 L", "5 L", "Pack of 2", "Pack of 4", "Pack of 6", "Pack of 12",
    "Family Pack", "Value Pack", "Mini", "Jumbo", "Refill",
};

constexpr int kBrandCount = int(std::size(kBrands));
constexpr int kItemCount = int(std::size(kItems));
constexpr int kSizeCount = int(std::size(kSizes));
// 40 brands × 50 items × 25 sizes is exactly 50,000, so dropping a single entry from any table
// stops the build. Only the default count is checked; a larger argument to shopCatalogue wraps
// round and repeats names.
static_assert(kBrandCount * kItemCount * kSizeCount >= kProducts, "every product has its own name");

} // namespace

// Reads the index as a mixed-radix number: brand changes fastest, then item, then size. For i =
// 2047 the brand is 2047 % 40 = 7 (MDH), the item 51 % 50 = 1 (Brown Sugar) and the size 2047 /
// 2000 = 1 (100 g), giving id 2048, "MDH Brown Sugar 100 g".
Json shopCatalogue(int products)
{
    Json list = Json::array();
    for (int i = 0; i < products; ++i) {
        const Item &item = kItems[(i / kBrandCount) % kItemCount];
        const char *size = kSizes[(i / (kBrandCount * kItemCount)) % kSizeCount];
        // The first sack is i = 10000, "Tata Sugar 1 kg"; "500 g" does not end in kg, so smaller
        // packs stay pieces. The unit weight is 25 for each sack, whatever its size text says.
        const bool sack = item.loose && QByteArray(size).endsWith("kg");
        Json p = Json::object();
        p["id"] = i + 1;
        p["name"] = std::string(kBrands[i % kBrandCount]) + " " + item.name + " " + size;
        p["sku"] = item.category;
        // Runs from 10 to 999. 37 shares no factor with 990, so prices go through all 990 values
        // before one repeats: 10, 47, 84 and so on.
        p["selling_price"] = 10 + (i * 37) % 990;
        p["stock_quantity"] = i % 60; // one in sixty out of stock
        p["allow_loose_sale"] = sack ? 1 : 0;
        p["unit_weight"] = sack ? 25 : 1;
        p["unit_type"] = sack ? "sack" : "piece";
        list.push_back(std::move(p));
    }
    Json customers = Json::array();
    for (int i = 0; i < 300; ++i) {
        Json c = Json::object();
        c["id"] = i + 1;
        c["name"] = "Customer " + std::to_string(i + 1);
        // The LL suffix keeps the sum in 64 bits; the number does not fit a 32-bit int.
        c["mobile"] = std::to_string(9000000000LL + i);
        c["ledger_balance"] = (i * 53) % 2000;
        customers.push_back(std::move(c));
    }
    Json answer = Json::object();
    answer["success"] = true;
    answer["products"] = std::move(list);
    answer["customers"] = std::move(customers);
    return answer;
}

// Returns false with a reason in error, which may be null, at the first step that fails. The steps
// depend on each other: server, URL, sign-in, fetch, stored copy.
bool seedSignedInShop(const Json &catalogue, QString *error)
{
    auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    ScriptedHttpServer server;
    const QByteArray previousUrl = qgetenv("KASSORA_API_BASE_URL");
    qputenv("KASSORA_API_BASE_URL", server.baseUrl().toUtf8());
    // Runs on every return path. Being declared after server, it puts the URL back before the
    // server goes away. A null array means the variable was not set, so it is removed again
    // instead of being left empty.
    const auto restoreUrl = qScopeGuard([&previousUrl] {
        if (previousUrl.isNull())
            qunsetenv("KASSORA_API_BASE_URL");
        else
            qputenv("KASSORA_API_BASE_URL", previousUrl);
    });
    server.respond("POST", "login", 200,
                   "{\"status\":true,\"message\":\"Login successful\",\"data\":{\"token\":\"bench-token\","
                   "\"user\":{\"name\":\"Bench Cashier\",\"role\":\"salesman\",\"restaurant_mode\":0}}}");
    server.respond("GET", "pos/data", 200, json::encode(catalogue));

    ApiService api;
    const QString email = QStringLiteral("cashier@bench.shop");
    const QString password = QStringLiteral("bench");
    const Json signedIn = QCoro::waitFor(api.login(email, password));
    // An answer without a success member counts as a failure, and the whole answer goes into the
    // error text.
    if (signedIn.value("success", false) != true)
        return fail(QStringLiteral("sign-in failed: ") + QString::fromUtf8(json::encode(signedIn)));

    // The selling screen caches what it fetched, as on a till that was online.
    const int expected = int(catalogue.at("products").size());
    PosScreenState screen;
    // Both conditions are needed: loading() alone could be false before the fetch has begun, and
    // the row count alone could match while loading is still under way. The limit is five minutes.
    if (!bench::spinUntil([&] { return !screen.loading() && screen.products()->rowCount() == expected; }, 300000))
        return fail(QStringLiteral("the selling screen shows %1 of %2 products after fetching")
                        .arg(screen.products()->rowCount())
                        .arg(expected));
    // ...and keeps its binary copy, which a start reads.
    Preferences *store = ServiceRegistry::currentPreferences();
    // The screen must stay alive during this wait, as the event loop is still running its work.
    // Without a current preference store there is nothing to wait for and the step is skipped.
    if (store && !bench::spinUntil([&] { return catalogue_snapshot::currentId(*store).has_value(); }, 60000))
        return fail(QStringLiteral("the selling screen kept no copy of the catalogue"));
    return true;
}

QStringList keystrokeQueries()
{
    // Three of the 50 items contain "sugar", so 3,000 of the 50,000 default product names do.
    return {"s", "su", "sug", "suga", "sugar", "suga", "sug", "su", "s", ""};
}

} // namespace bench
