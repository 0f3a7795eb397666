// Per-keystroke cost of the selling screen's search over a large catalogue.
#include "platform/secret_store.h"
#include "platform/service_registry.h"
#include "pos_screen.h"
#include "preferences.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

// Owns everything one selling screen needs, with a catalogue of the given size already cached. The
// destructor body clears the current registry first; the members then go in reverse order: screen,
// services, directory. Keep the directory declared first so that it outlives both users of its
// path.
struct Shop {
    QTemporaryDir dir;
    ServiceRegistry services;
    std::unique_ptr<PosScreenState> screen;

    explicit Shop(int products)
    {
        services.setPreferences(std::make_unique<Preferences>(dir.path(), std::make_shared<MemorySecretStore>()));
        ServiceRegistry::setCurrent(&services);
        QCoro::waitFor(services.preferences()->open());
        const char *categories[] = {"Grocery", "Dairy", "Snacks", "Beverages", "Household", "Personal Care"};
        const char *words[] = {"Basmati", "Rice", "Toor", "Dal", "Masala", "Ghee", "Soap", "Tea", "Biscuit", "Oil"};
        Json list = Json::array();
        for (int i = 0; i < products; ++i) {
            Json p = Json::object();
            p["id"] = i;
            // Product 23 is named "Dal Toor 23". "Masala" lands in 19 of every 100 names, so "mas"
            // matches 9,500 of 50,000 names.
            p["name"] = std::string(words[i % 10]) + " " + words[(i / 10) % 10] + " " + std::to_string(i);
            p["sku"] = categories[i % 6];
            p["selling_price"] = 10 + i % 500;
            p["stock_quantity"] = i % 40;
            p["allow_loose_sale"] = i % 7 == 0 ? 1 : 0;
            list.push_back(std::move(p));
        }
        Json cache = Json::object();
        cache["products"] = std::move(list);
        cache["customers"] = Json::array();
        QCoro::waitFor(services.preferences()->setString("offline_pos_data", QString::fromUtf8(json::encode(cache))));
        screen = std::make_unique<PosScreenState>(); // reads the cache at once; no network here
    }
    ~Shop() { ServiceRegistry::setCurrent(nullptr); }
};

void typeQuery(benchmark::State &state)
{
    Shop shop(int(state.range(0)));
    // Types "masala" and deletes it again. Neighbouring entries differ by one character, also from
    // the last back to the first, so the loop can wrap round without a jump.
    const QStringList keystrokes = {"m", "ma", "mas", "masa", "masal", "masala", "masal", "masa", "mas", "ma", "m", ""};
    qsizetype i = 0;
    for (auto _ : state) {
        shop.screen->setSearchText(keystrokes[i++ % keystrokes.size()]);
        benchmark::DoNotOptimize(shop.screen->products()->rowCount());
    }
    state.SetLabel("one keystroke");
}
BENCHMARK(typeQuery)->Arg(50000)->Unit(benchmark::kMillisecond);

// Times the whole life of a Shop: generating, encoding and storing the catalogue, opening the
// screen on it, and tearing it all down.
void loadCatalogue(benchmark::State &state)
{
    for (auto _ : state) {
        Shop shop(int(state.range(0)));
        benchmark::DoNotOptimize(shop.screen->products()->rowCount());
    }
}
BENCHMARK(loadCatalogue)->Arg(50000)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    // Must exist before a Shop is built, because QCoro::waitFor runs an event loop.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
