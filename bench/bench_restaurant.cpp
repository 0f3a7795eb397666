// A busy restaurant on the real screens (in-process, offscreen, software scene
// graph), against a scripted server on loopback: 200 tables and 50 dispatch
// orders on the board, a 2,000-dish menu with 100 open carts on the ordering
// screen, 5,000 sales in a day's history.
//   - Board poll with the same answer: UI-thread CPU per poll.
//   - Board poll with one table changed: from the poll to the frame that shows it.
//   - Dish tap: from the click to the frame with the cart badge updated.
//   - Sales history: from the answer's arrival to the first frame with cards.
// Baselines: the same fetch through ApiService alone (its UI-thread CPU, its
// wall time), so what is left is the screens' own work.
#include "bench_shop.h"
#include "quick_find.h"
#include "report.h"
#include "wait.h"

#include "api_service.h"
#include "db_helper.h"
#include "main.h"
#include "platform/connectivity_monitor.h"
#include "platform/print_service.h"
#include "platform/secret_store.h"
#include "platform/service_registry.h"
#include "preferences.h"
#include "res_user/live_cart_sync.h"
#include "res_user/res_pos_cart.h"
#include "res_user/res_pos_screen.h"
#include "res_user/res_sales_history.h"
#include "res_user/res_tables_board.h"
#include "scripted_http_server.h"

#include <QApplication>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QQuickView>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <ctime>
#include <functional>
#include <string>

namespace {

// T1 to T100 have an open cart in the ordering screen's data, but the board's answer opens only
// half as many, T1 to T50, with the 50 orders on top.
constexpr int kTables = 200, kOrders = 50, kDishes = 2000, kOpenCarts = 100, kSales = 5000;
// The loops run kRuns + 2 times and drop runs 0 and 1. The sales history loop is shorter: kRuns /
// 3 + 1 = 6 passes, the first of them dropped.
constexpr int kRuns = 15; // measured, after two warm-up runs

// These strings identify the figures in both the normal and the failure reports. A new one also
// has to join the list in failAll, or an aborted run would leave it out.
const char *const kSamePoll = "Tables board poll, same answer (200 tables + 50 orders), UI-thread CPU";
const char *const kChangedPoll = "Tables board poll, one table changed, to the frame";
const char *const kTap = "Dish tap to the frame (2,000 dishes, 100 open carts)";
const char *const kHistory = "Sales history, 5,000 sales: answer arrived to the first frame with cards";
const char *const kIdle = "Idle ordering screen, CPU over 30 s (polls every 2 s), % of one core";

// CPU time of the calling thread only: time asleep and work done on other threads do not count.
// Both readings of a difference must therefore come from the same thread, here the one running
// main.
double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// Three lines without the enclosing brackets, so a caller can append another line before closing
// the array. Ids are seed * 3 + 1 to seed * 3 + 3, so different seeds never share a dish: seed 7
// gives 22, 23 and 24. The seeds used here, up to 550, stay within the menu's 2,000 ids. Each cart
// is worth 120 * (1 + 2 + 3) = 720.
QByteArray cartLines(int seed)
{
    QByteArray lines;
    for (int i = 0; i < 3; ++i)
        lines += QByteArray(i ? "," : "") + "{\"id\":" + QByteArray::number(seed * 3 + i + 1) + ",\"name\":\"Dish "
               + QByteArray::number(seed * 3 + i + 1) + "\",\"price\":120,\"qty\":" + QByteArray::number(i + 1)
               + ",\"sent_qty\":0,\"variant\":\"base\",\"notes\":\"\"}";
    return lines;
}

// The board's answer; `bump` changes one table's cart (and so its total).
QByteArray liveTables(int bump)
{
    QByteArray dineIn, special;
    for (int t = 1; t <= kTables; ++t) {
        // T7 is the table that changes between polls, so it stays open even if kOpenCarts drops
        // below 14 and the first half no longer reaches it.
        const bool open = t <= kOpenCarts / 2 || t == 7;
        QByteArray cart = open ? cartLines(t) : QByteArray();
        // Id 9999 lies outside the menu and outside every id cartLines produces here, so the extra
        // line cannot merge with an existing one. A bump of 0 leaves the cart as it was.
        if (t == 7 && bump)
            cart += ",{\"id\":9999,\"name\":\"Extra\",\"price\":" + QByteArray::number(10 * bump) + ",\"qty\":1}";
        // Has to agree with the cart lines and with the text main waits for on the T7 card. With
        // bump 3 the extra line costs 30 and the total is 750.
        const int total = open ? 720 + (t == 7 ? 10 * bump : 0) : 0;
        dineIn += QByteArray(t > 1 ? "," : "") + "{\"name\":\"T" + QByteArray::number(t) + "\",\"floor_name\":\"Floor "
                + QByteArray::number(t % 4) + "\",\"status\":\"" + (open ? "occupied" : "available") + "\",\"total\":"
                + QByteArray::number(total) + ",\"cart\":[" + cart + "]}";
    }
    // Odd numbers are pickups and even ones deliveries. The offset of 500 keeps their dish ids,
    // from 1504 up, clear of those in the table carts.
    for (int o = 1; o <= kOrders; ++o)
        special += QByteArray(o > 1 ? "," : "") + "{\"name\":\"" + (o % 2 ? "Pickup #" : "Delivery #")
                 + QByteArray::number(o) + "\",\"floor_name\":\"" + (o % 2 ? "Pickup" : "Delivery")
                 + "\",\"status\":\"occupied\",\"total\":720,\"cart\":[" + cartLines(o + 500) + "]}";
    return "{\"status\":true,\"data\":{\"dine_in\":[" + dineIn + "],\"special\":[" + special
         + "],\"tax\":{\"cgst\":2.5,\"sgst\":2.5}}}";
}

QByteArray posData()
{
    QByteArray products, tables, carts;
    // Because 12 is even, d % 12 keeps the parity of d, so the menu has twelve distinct sku
    // values, six starting with "Veg" and six with "Non-Veg". Prices run from 50 to 449.
    for (int d = 1; d <= kDishes; ++d)
        products += QByteArray(d > 1 ? "," : "") + "{\"id\":" + QByteArray::number(d) + ",\"name\":\"Dish "
                  + QByteArray::number(d) + "\",\"sku\":\"" + (d % 2 ? "Veg " : "Non-Veg ") + QByteArray::number(d % 12)
                  + "\",\"selling_price\":" + QByteArray::number(50 + d % 400) + "}";
    for (int t = 1; t <= kTables; ++t)
        tables += QByteArray(t > 1 ? "," : "") + "{\"name\":\"T" + QByteArray::number(t) + "\"}";
    // Carts are keyed by table name, so each key must match a name in the tables list. kOpenCarts
    // therefore must not exceed kTables.
    for (int c = 1; c <= kOpenCarts; ++c)
        carts += QByteArray(c > 1 ? "," : "") + "\"T" + QByteArray::number(c) + "\":[" + cartLines(c) + "]";
    return "{\"status\":true,\"data\":{\"products\":[" + products + "],\"tables\":[" + tables
         + "],\"customers\":[],\"tax\":{\"cgst\":2.5,\"sgst\":2.5},\"live_carts\":{" + carts + "}}}";
}

QByteArray salesHistory()
{
    QByteArray sales;
    // Every third sale is paid by cash's alternative, upi: s % 3 is 0 for sales 3, 6, 9 and so on.
    // Amounts cycle through 100 to 999.
    for (int s = 1; s <= kSales; ++s)
        sales += QByteArray(s > 1 ? "," : "") + "{\"id\":" + QByteArray::number(s) + ",\"invoice_number\":\"RES-"
               + QByteArray::number(100000 + s) + "\",\"created_at\":\"2026-12-15 13:42\",\"table_name\":\"T"
               + QByteArray::number(s % kTables + 1) + "\",\"order_type\":\"dine_in\",\"total_amount\":"
               + QByteArray::number(100 + s % 900) + ",\"payment_method\":\"" + (s % 3 ? "cash" : "upi")
               + "\",\"items\":[{\"name\":\"Dish 1\",\"qty\":2,\"price\":120},{\"name\":\"Dish 2\",\"qty\":1,\"price\":80}]}";
    // The aggregates are fixed text, not sums over the rows. dine_in_count repeats kSales by hand,
    // so it needs changing along with that constant.
    return "{\"status\":true,\"data\":{\"sales\":[" + sales
         + "],\"aggregates\":{\"total_sales\":\"1000.00\",\"cash_total\":800,\"upi_total\":200,\"card_total\":0,"
           "\"dine_in_count\":5000,\"delivery_count\":0,\"pickup_count\":0,\"has_passcode\":true}}}";
}

// Marks all five figures as failed, whichever step broke. That cannot contradict a result already
// given, because main reports its rows only after the last measurement has finished.
void failAll(const QString &why)
{
    std::fprintf(stderr, "bench_restaurant: %s\n", qPrintable(why));
    for (const char *figure : {kSamePoll, kChangedPoll, kTap, kHistory, kIdle})
        bench::reportFailure(figure, why.toStdString());
}

// Fires at the first beforeRendering where `ready()` holds once armed.
struct FrameWatch {
    QQuickWindow *window;
    // Set before arming. It is evaluated inside the frame signal, so it should only look at the
    // scene and not change it.
    std::function<bool()> ready;
    // One shot: the caller sets it, the first matching frame clears it, and the caller waits for
    // it to become false.
    bool armed = false;
    // Nanoseconds on the shared clock, meaningful only after armed has gone back to false.
    // Subtract a start time taken from the same clock.
    qint64 at = 0;
    QElapsedTimer *clock;
    FrameWatch(QQuickWindow *w, QElapsedTimer *c) : window(w), clock(c)
    {
        // beforeRendering comes after the scene has been synced and before it is painted, so the
        // times exclude painting. The direct connection takes the time during the signal itself; a
        // queued one would add the wait for the event loop. The lambda holds `this`, so the object
        // must stay where it was constructed.
        QObject::connect(window, &QQuickWindow::beforeRendering, window, [this] {
            // armed is tested first so that frames nobody is timing do not pay for the item search
            // in ready().
            if (armed && ready && ready()) {
                at = clock->nsecsElapsed();
                armed = false;
            }
        }, Qt::DirectConnection);
    }
};

} // namespace

// Takes the fetch baselines first, then drives one window through the board, the ordering screen,
// the history and an idle stretch. The order matters: each stage starts from the tab the previous
// one left open. The first failure ends the run with exit code 1.
int main(int argc, char **argv)
{
    bench::prepareOffscreenWindows();
    QApplication app(argc, argv);
    bench::ScratchTerminal terminal;
    ServiceRegistry &services = terminal.services;

    ScriptedHttpServer server;
    // Set before any ApiService or screen exists, so that the baselines and the window both talk
    // to the scripted server.
    qputenv("KASSORA_API_BASE_URL", server.baseUrl().toUtf8());
    // The token and the mode are stored before the window is built; the run then expects the
    // tables board straight away, with no sign-in steps.
    QCoro::waitFor(services.preferences()->setString("auth_token", "bench"));
    QCoro::waitFor(services.preferences()->setInt("restaurant_mode", 1));
    const QByteArray tablesA = liveTables(0);
    server.respond("GET", "res/live-tables", 200, tablesA);
    server.respond("GET", "res/pos-data", 200, posData());
    server.respond("POST", "res/sync-live-cart", 200, "{\"status\":true}");
    const QByteArray history = salesHistory();
    server.respond("GET", "res/sales-history", 200, history);
    LiveCartSync::Options sync;
    // Both ends are on loopback, so the cart datagrams stay on this machine. The options are set
    // through a static call before the screen that uses them is opened.
    sync.bindAddress = QHostAddress::LocalHost;
    sync.destination = QHostAddress::LocalHost;
    sync.destinationPort = 9; // discard
    ResPosScreenState::setSyncOptions(sync);
    ResTablesBoardState::Options board;
    board.pollMs = 3600 * 1000; // the bench polls by hand
    ResTablesBoardState::setOptions(board);

    // One clock serves every start time and FrameWatch::at, which is what makes them subtractable.
    QElapsedTimer clock;
    clock.start();
    auto settle = [](int ms) {
        QElapsedTimer t;
        t.start();
        // The condition ends the wait after `ms`; the extra second only keeps spinUntil's own
        // limit from cutting it short.
        bench::spinUntil([&] { return t.elapsed() >= ms; }, ms + 1000);
    };

    // Baselines: the fetches alone, UI-thread CPU and wall time.
    std::vector<double> fetchCpu, fetchWall, historyWall;
    for (int run = 0; run < kRuns + 2; ++run) {
        ApiService api;
        const double cpu = threadCpuMs();
        const qint64 start = clock.nsecsElapsed();
        const std::optional<Json> data = QCoro::waitFor(api.fetchLiveTables());
        if (!data) {
            failAll(QStringLiteral("the board's answer was not read"));
            return 1;
        }
        // The CPU time is read before the history fetch below, so it covers the board's answer
        // alone.
        if (run >= 2) {
            fetchCpu.push_back(threadCpuMs() - cpu);
            fetchWall.push_back(double(clock.nsecsElapsed() - start) / 1e6);
        }
        const qint64 hStart = clock.nsecsElapsed();
        if (!QCoro::waitFor(api.fetchResSalesHistory())) {
            failAll(QStringLiteral("the history's answer was not read"));
            return 1;
        }
        if (run >= 2)
            historyWall.push_back(double(clock.nsecsElapsed() - hStart) / 1e6);
    }

    QQuickView view;
    view.setTitle(QStringLiteral("Kassora"));
    view.resize(1280, 800);
    kassora::appMain(&view);
    view.show();
    // Items are looked up anew at each use instead of being kept, since a view may replace its
    // delegates when the model changes. A null result means the item is not shown.
    auto shown = [&view](const QString &name) { return bench::findShown(view.contentItem(), name); };
    // A click at `item`'s point (share of its width, share of its height).
    auto click = [&view](QQuickItem *item, qreal across = 0.5, qreal down = 0.5) {
        QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier,
                          item->mapToScene(QPointF(item->width() * across, item->height() * down)).toPoint());
    };
    if (!QTest::qWaitForWindowExposed(&view) || !bench::spinUntil([&] { return shown("table_T1") != nullptr; }, 60000)) {
        failAll(QStringLiteral("the tables board showed no cards"));
        return 1;
    }
    settle(500);
    auto *boardState = view.rootObject()->findChild<ResTablesBoardState *>();
    if (!boardState) {
        failAll(QStringLiteral("no board state"));
        return 1;
    }
    // Shared by the three frame measurements, each of which installs its own ready() before
    // arming.
    FrameWatch frame(&view, &clock);

    // Same answer: the UI thread's CPU from the poll to the last of its work.
    std::vector<double> sameCpu;
    for (int run = 0; run < kRuns + 2; ++run) {
        const int before = int(server.requestsTo("GET", "res/live-tables").size());
        const double cpu = threadCpuMs();
        boardState->silentPoll();
        bench::spinUntil([&] { return int(server.requestsTo("GET", "res/live-tables").size()) > before; }, 10000);
        // The request count rises when the poll reaches the server, before the answer has been
        // handled here. This wait lets that work finish, and so lies inside the measured span.
        settle(150);
        if (run >= 2)
            sameCpu.push_back(threadCpuMs() - cpu);
    }

    // One table changed: the poll to the frame whose T7 card shows the new total.
    std::vector<double> changed;
    for (int run = 0; run < kRuns + 2; ++run) {
        // Starts at 1, so even the first run differs from the answer shown so far, and every run
        // asks for a total not seen before.
        const int bump = run + 1;
        server.forget("GET", "res/live-tables");
        server.respond("GET", "res/live-tables", 200, liveTables(bump));
        // The same sum as in liveTables: run 4 has bump 5 and waits for ₹770. The highest total,
        // in run 16, is 890, so the text needs no thousands separator.
        const QString want = QStringLiteral("₹") + QString::number(120 * 1 + 120 * 2 + 120 * 3 + 10 * bump);
        // Captures this run's `want` by reference. A run that succeeds has cleared armed before
        // `want` goes out of scope, so later frames do not call the stale function.
        frame.ready = [&] {
            QQuickItem *card = shown(QStringLiteral("table_T7"));
            QQuickItem *total = card ? bench::findShown(card, QStringLiteral("cardTotal")) : nullptr;
            return total && total->property("text").toString() == want;
        };
        // Armed before the poll starts, so the first frame with the new total cannot slip past.
        frame.armed = true;
        const qint64 start = clock.nsecsElapsed();
        boardState->silentPoll();
        if (!bench::spinUntil([&] { return !frame.armed; }, 10000)) {
            QQuickItem *card = shown(QStringLiteral("table_T7"));
            QQuickItem *total = card ? bench::findShown(card, QStringLiteral("cardTotal")) : nullptr;
            failAll(QStringLiteral("T7 never showed %1 (shows %2)").arg(want, total ? total->property("text").toString() : "nothing"));
            return 1;
        }
        if (run >= 2)
            changed.push_back(double(frame.at - start) / 1e6);
        settle(150);
    }

    // The ordering screen: a tap on a dish to the frame with the badge counting it.
    QQuickItem *posTab = shown(QStringLiteral("bottomTab1"));
    click(posTab);
    if (!bench::spinUntil([&] { return shown(QStringLiteral("dish_Dish 1")) != nullptr; }, 60000)) {
        failAll(QStringLiteral("the ordering screen showed no dishes"));
        return 1;
    }
    settle(1000);
    auto *pos = view.rootObject()->findChild<ResPosScreenState *>(QStringLiteral("resPosState"));
    qint64 stateAt = 0, polishAt = 0, syncAt = 0;
    // Optional breakdown of a tap. Each handler overwrites its time on every signal, so the line
    // printed after a tap shows the latest occurrence of each stage.
    if (qEnvironmentVariableIsSet("KASSORA_BENCH_SPLIT") && pos) {
        QObject::connect(pos->cart(), &ResPosCart::totalsChanged, &view, [&] { stateAt = clock.nsecsElapsed(); });
        QObject::connect(&view, &QQuickWindow::afterAnimating, &view, [&] { polishAt = clock.nsecsElapsed(); }, Qt::DirectConnection);
        QObject::connect(&view, &QQuickWindow::beforeSynchronizing, &view, [&] { syncAt = clock.nsecsElapsed(); }, Qt::DirectConnection);
    }
    std::vector<double> taps;
    // More taps on request, for a profile of that path: KASSORA_BENCH_TAPS=300.
    const int tapRuns = qEnvironmentVariableIntValue("KASSORA_BENCH_TAPS") > 0 ? qEnvironmentVariableIntValue("KASSORA_BENCH_TAPS") : kRuns;
    for (int run = 0; run < tapRuns + 2; ++run) {
        QQuickItem *dish = shown(QStringLiteral("dish_Dish 2"));
        if (!dish || !pos) {
            failAll(QStringLiteral("no dish to tap"));
            return 1;
        }
        // Counted from the current cart, so it does not matter what the table already held or how
        // many taps went before: at 6 items the badge must read 7.
        const int want = pos->totalItems() + 1;
        frame.ready = [&] {
            QQuickItem *badge = shown(QStringLiteral("cartBadgeText"));
            return badge && badge->property("text").toString() == QString::number(want);
        };
        frame.armed = true;
        const qint64 start = clock.nsecsElapsed();
        click(dish, 0.5, 1.0 / 3);
        if (!bench::spinUntil([&] { return !frame.armed; }, 10000)) {
            failAll(QStringLiteral("the cart badge never showed %1").arg(want));
            return 1;
        }
        if (run >= 2)
            taps.push_back(double(frame.at - start) / 1e6);
        if (qEnvironmentVariableIsSet("KASSORA_BENCH_SPLIT"))
            std::fprintf(stderr, "tap: state %.2f polish %.2f sync %.2f frame %.2f ms\n", double(stateAt - start) / 1e6,
                         double(polishAt - start) / 1e6, double(syncAt - start) / 1e6, double(frame.at - start) / 1e6);
        settle(300); // the push's delay, datagram and store
    }

    // Sales history: from opening the tab (the fetch) to the first frame with cards.
    std::vector<double> historyFrames;
    for (int run = 0; run < kRuns / 3 + 1; ++run) {
        // Leaves the history before timing it, by turns to the board and to the ordering screen.
        // If sale_0 were still shown, ready() would hold at the next frame and the time would mean
        // nothing.
        QQuickItem *tab = shown(QString::fromLatin1(run % 2 ? "bottomTab1" : "bottomTab0"));
        click(tab);
        settle(800);
        QQuickItem *historyTab = shown(QStringLiteral("bottomTab2"));
        frame.ready = [&] { return shown(QStringLiteral("sale_0")) != nullptr; };
        frame.armed = true;
        const qint64 start = clock.nsecsElapsed();
        click(historyTab);
        if (!bench::spinUntil([&] { return !frame.armed; }, 30000)) {
            failAll(QStringLiteral("Sales History showed no sale cards"));
            return 1;
        }
        if (run >= 1)
            historyFrames.push_back(double(frame.at - start) / 1e6);
        settle(500);
    }

    // The ordering screen left alone: its polls every 2 s and nothing else.
    {
        QQuickItem *tab = shown(QStringLiteral("bottomTab1"));
        click(tab);
        if (!bench::spinUntil([&] { return shown(QStringLiteral("dish_Dish 1")) != nullptr; }, 60000)) {
            failAll(QStringLiteral("the ordering screen did not come back"));
            return 1;
        }
        // Lets the work of switching tabs die down before the CPU reading starts.
        settle(3000);
    }
    const int pollsBefore = int(server.requestsTo("GET", "res/pos-data").size());
    timespec cpu0{}, cpu1{};
    // The process clock counts all threads, so whatever the scripted server spends in this process
    // is part of the idle figure.
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu0);
    const qint64 idleStart = clock.nsecsElapsed();
    {
        QEventLoop idle; // no pulse of its own: only the screen's timers wake it
        QTimer::singleShot(30000, &idle, &QEventLoop::quit);
        idle.exec();
    }
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu1);
    const double idleWallMs = double(clock.nsecsElapsed() - idleStart) / 1e6;
    // The nanosecond part may be negative and still add up: from 2.9 s to 3.1 s gives 1000 - 800 =
    // 200 ms.
    const double idleCpuMs = double(cpu1.tv_sec - cpu0.tv_sec) * 1e3 + double(cpu1.tv_nsec - cpu0.tv_nsec) / 1e6;
    const int idlePolls = int(server.requestsTo("GET", "res/pos-data").size()) - pollsBefore;

    const double fetchWallMs = bench::median(fetchWall), historyFetchMs = bench::median(historyWall);
    std::fprintf(stderr, "bench_restaurant: medians, ms: board fetch alone %.2f wall / %.2f CPU, history fetch alone %.2f;"
                         " history tab to frame %.2f\n",
                 fetchWallMs, bench::median(fetchCpu), historyFetchMs, bench::median(historyFrames));
    std::fprintf(stderr, "bench_restaurant: idle %.0f ms CPU over %.0f ms, %d polls\n", idleCpuMs, idleWallMs, idlePolls);
    // A poll every 2 s makes about 15 in 30 s. With fewer than 10 the screen was not doing its
    // usual work, and a low CPU share would say nothing, so the figure fails instead.
    if (idlePolls < 10)
        bench::reportFailure(kIdle, "the screen polled " + std::to_string(idlePolls) + " times in 30 s");
    else
        bench::reportRow(kIdle, 100.0 * idleCpuMs / idleWallMs, 0, "%", bench::Goal::atMost(0.5));
    bench::reportRow(kSamePoll, bench::median(sameCpu), bench::median(fetchCpu), "ms", bench::Goal::atMost(2));
    // Includes the fetch, with the fetch alone given beside it as the baseline; only the history
    // row below has its fetch subtracted.
    bench::reportRow(kChangedPoll, bench::median(changed), fetchWallMs, "ms", bench::Goal::atMost(16));
    bench::reportRow(kTap, bench::median(taps), 0, "ms", bench::Goal::atMost(8));
    // A median of 250 ms from tab to frame with a 90 ms fetch would be reported as 160 ms.
    bench::reportRow(kHistory, bench::median(historyFrames) - historyFetchMs, historyFetchMs, "ms",
                     bench::Goal::atMost(300));
    return 0;
}
