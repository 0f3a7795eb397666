// One keystroke in the real selling screen with a 50,000-product catalogue
// loaded from the stored cache, offline: the time from the key press to the
// frame that shows its result (filter, model update, grid polish and scene
// sync; painting excluded). Also the search filter alone, on the screen state
// without a view. Baseline: a plain QString::contains scan of the same names.
#include "bench_shop.h"
#include "quick_find.h"
#include "report.h"
#include "wait.h"

#include "db_helper.h"
#include "main.h"
#include "platform/connectivity_monitor.h"
#include "platform/print_service.h"
#include "platform/secret_store.h"
#include "platform/service_registry.h"
#include "pos_screen.h"
#include "preferences.h"

#include <QApplication>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QQuickView>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <functional>
#include <numeric>

namespace {

constexpr int kRounds = 5; // measured passes over the sequence, after one warm-up pass

const char *const kKeystroke = "Keystroke in the selling screen (mean of the sequence)";
const char *const kSlowest = "Keystroke in the selling screen (slowest of the sequence)";
const char *const kFilter = "Search filter alone (mean of the sequence)";

struct Timings {
    std::vector<std::vector<double>> perQuery; // ms, one list per query of the sequence

    explicit Timings(qsizetype queries) : perQuery(size_t(queries)) {}
    std::vector<double> medians() const
    {
        std::vector<double> out;
        for (const auto &samples : perQuery)
            out.push_back(bench::median(samples));
        return out;
    }
    double mean() const
    {
        const auto m = medians();
        return std::accumulate(m.begin(), m.end(), 0.0) / double(m.size());
    }
    double slowest() const
    {
        const auto m = medians();
        return *std::max_element(m.begin(), m.end());
    }
};

double msSince(const QElapsedTimer &clock, qint64 startNs)
{
    return double(clock.nsecsElapsed() - startNs) / 1e6;
}

// Runs `one(queryIndex)` over the sequence, one warm-up pass and kRounds measured.
bool measure(const QStringList &queries, Timings &timings, const std::function<std::optional<double>(int)> &one)
{
    for (int round = 0; round <= kRounds; ++round) {
        for (int q = 0; q < queries.size(); ++q) {
            const std::optional<double> ms = one(q);
            if (!ms)
                return false;
            if (round > 0)
                timings.perQuery[size_t(q)].push_back(*ms);
        }
    }
    return true;
}

void failAll(const QString &why)
{
    std::fprintf(stderr, "bench_keystroke: %s\n", qPrintable(why));
    for (const char *figure : {kKeystroke, kSlowest, kFilter})
        bench::reportFailure(figure, why.toStdString());
}

} // namespace

int main(int argc, char **argv)
{
    bench::prepareOffscreenWindows();
    QApplication app(argc, argv);
    bench::ScratchTerminal terminal;
    FakeConnectivityMonitor *networkState = terminal.network;

    const Json catalogue = bench::shopCatalogue();
    QString error;
    if (!bench::seedSignedInShop(catalogue, &error)) {
        failAll(error);
        return 1;
    }
    networkState->setKinds({QStringLiteral("none")}); // from here on the catalogue comes from the cache

    const QStringList queries = bench::keystrokeQueries();
    std::vector<QString> names, skus;
    for (const Json &product : catalogue.at("products")) {
        names.push_back(QString::fromStdString(product.at("name").get<std::string>()).toLower());
        skus.push_back(QString::fromStdString(product.at("sku").get<std::string>()).toLower());
    }
    // What the screen must show: name or sku contains the text, case aside.
    std::vector<int> expected;
    for (const QString &query : queries) {
        int n = 0;
        for (size_t i = 0; i < names.size(); ++i)
            n += names[i].contains(query) || skus[i].contains(query);
        expected.push_back(n);
    }

    QElapsedTimer clock;
    clock.start();

    // Baseline: the names already lower-cased, one contains() each.
    Timings scan(queries.size());
    volatile int sink = 0;
    measure(queries, scan, [&](int q) -> std::optional<double> {
        const QString query = queries[q].toLower();
        const qint64 start = clock.nsecsElapsed();
        int n = 0;
        for (const QString &name : names)
            n += name.contains(query);
        const double ms = msSince(clock, start);
        sink = sink + n;
        return ms;
    });

    // The filter alone: the screen state with no view attached.
    Timings filter(queries.size());
    {
        PosScreenState state;
        const int all = int(names.size());
        if (!bench::spinUntil([&] { return !state.loading() && state.products()->rowCount() == all; }, 120000)) {
            failAll(QStringLiteral("the selling screen did not load the cached catalogue"));
            return 1;
        }
        const bool done = measure(queries, filter, [&](int q) -> std::optional<double> {
            const qint64 start = clock.nsecsElapsed();
            state.setSearchText(queries[q]);
            // A filter that finishes later is waited for.
            if (state.products()->rowCount() != expected[size_t(q)]
                && !bench::spinUntil([&] { return state.products()->rowCount() == expected[size_t(q)]; }, 10000)) {
                error = QStringLiteral("the filter shows %1 rows for \"%2\", expected %3")
                            .arg(state.products()->rowCount())
                            .arg(queries[q])
                            .arg(expected[size_t(q)]);
                return std::nullopt;
            }
            return msSince(clock, start);
        });
        if (!done) {
            failAll(error);
            return 1;
        }
    }

    // The keystroke: the real screens, the selling screen opened from a stored session.
    Timings keystroke(queries.size());
    {
        QQuickView view;
        view.setTitle(QStringLiteral("Kassora"));
        view.resize(1280, 800);
        kassora::appMain(&view);
        view.show();
        auto shown = [&view](const char *name) { return bench::findShown(view.contentItem(), QLatin1String(name)); };
        if (!QTest::qWaitForWindowExposed(&view)
            || !bench::spinUntil([&] { return shown("productCard0") != nullptr; }, 120000)) {
            failAll(QStringLiteral("the selling screen showed no product cards"));
            return 1;
        }
        QQuickItem *grid = shown("productGrid");
        QQuickItem *field = shown("searchField");
        if (!grid || !field) {
            failAll(QStringLiteral("no productGrid or searchField on the selling screen"));
            return 1;
        }
        QTest::qWait(500); // the screen settles (first layout, stack transition)
        const QPointF centre = field->mapToScene(QPointF(field->width() / 2, field->height() / 2));
        QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
        if (!bench::spinUntil([&] { return field->hasActiveFocus(); }, 5000)) {
            failAll(QStringLiteral("the search field did not take the focus"));
            return 1;
        }

        // The frame that shows the keystroke's result: grid polished and synced, about to paint.
        bool armed = false;
        int want = 0;
        qint64 frameAt = 0;
        QObject::connect(&view, &QQuickWindow::beforeRendering, &view, [&] {
            if (armed && grid->property("count").toInt() == want) {
                frameAt = clock.nsecsElapsed();
                armed = false;
            }
        }, Qt::DirectConnection);

        const bool done = measure(queries, keystroke, [&](int q) -> std::optional<double> {
            const QString before = field->property("text").toString();
            want = expected[size_t(q)];
            armed = true;
            const qint64 start = clock.nsecsElapsed();
            if (queries[q].size() > before.size())
                QTest::keyClick(&view, queries[q].back().toLatin1());
            else
                QTest::keyClick(&view, Qt::Key_Backspace);
            if (!bench::spinUntil([&] { return !armed; }, 10000) || field->property("text").toString() != queries[q]) {
                error = QStringLiteral("after typing \"%1\" the grid shows %2 cards, expected %3")
                            .arg(field->property("text").toString())
                            .arg(grid->property("count").toInt())
                            .arg(want);
                return std::nullopt;
            }
            const double ms = double(frameAt - start) / 1e6;
            QTest::qWait(50); // painting and anything the keystroke left behind
            return ms;
        });
        if (!done) {
            failAll(error);
            return 1;
        }
    }

    std::fprintf(stderr, "bench_keystroke: medians of %d passes, ms\n  %-8s %6s %10s %8s %8s\n", kRounds, "text",
                 "rows", "keystroke", "filter", "scan");
    const auto keyMedians = keystroke.medians(), filterMedians = filter.medians(), scanMedians = scan.medians();
    for (int q = 0; q < queries.size(); ++q)
        std::fprintf(stderr, "  %-8s %6d %10.2f %8.2f %8.2f\n", qPrintable("\"" + queries[q] + "\""),
                     expected[size_t(q)], keyMedians[size_t(q)], filterMedians[size_t(q)], scanMedians[size_t(q)]);

    bench::reportRow(kKeystroke, keystroke.mean(), scan.mean(), "ms", bench::Goal::atMost(8));
    bench::reportRow(kSlowest, keystroke.slowest(), scan.slowest(), "ms", bench::Goal::atMost(8));
    bench::reportRow(kFilter, filter.mean(), scan.mean(), "ms", bench::Goal::ratioAtMost(3));
    return 0;
}
