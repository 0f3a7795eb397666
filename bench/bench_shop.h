#pragma once

// A signed-in retail terminal with a 50,000-product catalogue, put in place
// through the product's own paths (sign-in, then the selling screen fetching
// and caching the catalogue from a scripted server on loopback), so the
// benches never depend on how the profile is stored.

#include "common/json.h"
#include "platform/service_registry.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

class FakeConnectivityMonitor;

namespace bench {

// Before QApplication: frame requests served at once instead of after the
// platform's idle delay (the time to the next frame is then work, not
// waiting), on the offscreen platform with the software scene graph unless
// the environment chose others.
void prepareOffscreenWindows();

// A terminal of its own for an in-process bench: its XDG folders in a
// temporary directory, the platform services registered on them and made
// current, the preference store opened, the network online.
struct ScratchTerminal {
    QTemporaryDir dir;
    ServiceRegistry services;
    FakeConnectivityMonitor *network = nullptr;
    ScratchTerminal();
    ~ScratchTerminal();
};

inline constexpr int kProducts = 50000;

// The pos/data answer of a grocery shop: {success, products, customers}.
Json shopCatalogue(int products = kProducts);

// Signs in and lets a selling screen fetch and cache `catalogue`, on the
// current ServiceRegistry (preferences and database registered, connectivity
// online). The API base URL is left as it was.
bool seedSignedInShop(const Json &catalogue, QString *error);

// Typing "sugar" letter by letter, then backspacing to an empty field:
// the search text after each keystroke.
QStringList keystrokeQueries();

} // namespace bench
