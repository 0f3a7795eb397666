// 1,000 sales queued through the product's DatabaseHelper and sent by the
// product's own sync (DashboardScreenState) to the reference back office on
// loopback, next to 1,000 sequential keep-alive POSTs of the same bodies
// with a bare QNetworkAccessManager. Each side gets a fresh back office.
#include "report.h"
#include "wait.h"

#include "api_service.h"
#include "dashboard_screen.h"
#include "db_helper.h"
#include "platform/connectivity_monitor.h"
#include "platform/secret_store.h"
#include "platform/service_registry.h"
#include "preferences.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUuid>

#include <cstdio>
#include <optional>

namespace {

// Times two ways of sending the same kind of sales, productSync() and barePosts(), and reports the
// ratio of their medians. Each side starts a BackOffice process, signs a Terminal in to it, builds
// its sales from the server's own products and returns the milliseconds that sending took. The
// order is fixed: the server must have announced its URL before the Terminal can sign in, and the
// Terminal must have made its registry current before the API and dashboard objects are used. A
// step that goes wrong throws Failure, which main() turns into one failed row and exit code 1.
constexpr int kSales = 1000;
constexpr int kRepeats = 3;
const char *const kFigure = "Sync of 1,000 queued sales to the back office (median of 3)";
const QString kEmail = QStringLiteral("cashier@kassora.demo");
const QString kPassword = QStringLiteral("bench-sync-1234");

struct Failure {
    QString why;
};

// The reference back office with its demo shop, on a fresh database in
// memory where there is /dev/shm: it stands for a remote server, so its
// disk is not the terminal's, and both sides meet the same floor.
class BackOffice
{
public:
    // Returns with the server's URL known, or throws with the end of the server's log. The server
    // is given port 0, so its real address has to be read from the line it prints.
    BackOffice()
    {
        // Goes to a file, so this process need not read the server's log while it is timing.
        m_process.setStandardErrorFile(m_dir.filePath(QStringLiteral("backoffice.log"))); // a line per request
        m_process.start(QStringLiteral(KASSORA_BACKOFFICE_PROGRAM),
                        {"--demo", "--demo-password", kPassword, "--port", "0", "--db",
                         m_dir.filePath(QStringLiteral("backoffice.db"))});
        static const QRegularExpression listening(QStringLiteral("^Kassora back office listening on (\\S+)"));
        // A server that exits also ends the wait, so a failed start is reported at once and not
        // after 60 s.
        const bool up = bench::spinUntil([&] {
            while (m_process.canReadLine()) {
                const auto match = listening.match(QString::fromUtf8(m_process.readLine()));
                if (match.hasMatch())
                    m_url = match.captured(1);
            }
            return !m_url.isEmpty() || m_process.state() == QProcess::NotRunning;
        }, 60000);
        // The wait also succeeds when the process has died, so the URL has to be checked as well.
        if (!up || m_url.isEmpty()) {
            QFile log(m_dir.filePath(QStringLiteral("backoffice.log")));
            log.open(QIODevice::ReadOnly);
            throw Failure{QStringLiteral("the back office did not start: ") + QString::fromUtf8(log.readAll().right(2000))};
        }
    }
    // The server is stopped here, before the members go and the directory with its database and
    // log is removed.
    ~BackOffice()
    {
        m_process.terminate();
        if (!m_process.waitForFinished(10000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    QString url() const { return m_url; }

private:
    // Declared before m_process, so it is destroyed after it. If the constructor throws,
    // ~BackOffice() does not run, and QProcess's own destructor kills the child while the
    // directory still exists.
    QTemporaryDir m_dir{QFileInfo(QStringLiteral("/dev/shm")).isWritable()
                            ? QStringLiteral("/dev/shm/kassora-bench-XXXXXX")
                            : QDir::tempPath() + QStringLiteral("/kassora-bench-XXXXXX")};
    QProcess m_process;
    QString m_url;
};

// A signed-in retail terminal on its own profile, online, talking to `server`.
class Terminal
{
public:
    explicit Terminal(const BackOffice &server)
    {
        // Set for the whole process, so each new Terminal replaces the address of the previous
        // server.
        qputenv("KASSORA_API_BASE_URL", server.url().toUtf8());
        m_services.setConnectivity(std::make_unique<FakeConnectivityMonitor>());
        m_services.setPreferences(std::make_unique<Preferences>(m_dir.filePath(QStringLiteral("config")),
                                                                std::make_shared<MemorySecretStore>()));
        m_services.setDatabase(std::make_unique<DatabaseHelper>(m_dir.filePath(QStringLiteral("data"))));
        // The registry is held by pointer to a member of this object, so only one Terminal can be
        // in place at a time, and the destructor clears the pointer before the member goes.
        ServiceRegistry::setCurrent(&m_services);
        // Runs the event loop until the preferences are open; signing in comes after that.
        QCoro::waitFor(m_services.preferences()->open());
        ApiService api;
        if (QCoro::waitFor(api.login(kEmail, kPassword)).value("success", false) != true)
            throw Failure{QStringLiteral("the demo cashier could not sign in")};
    }
    ~Terminal() { ServiceRegistry::setCurrent(nullptr); }

    DatabaseHelper *queue() const { return m_services.database(); }
    // Empty when no token is stored.
    QByteArray token() const
    {
        return m_services.preferences()->getString(QLatin1String(prefkeys::authToken)).value_or(QString()).toUtf8();
    }

private:
    QTemporaryDir m_dir;
    ServiceRegistry m_services;
};

// Sales as the selling screen queues them offline: one to three lines of the
// demo catalogue, cash, walk-in customer. Fresh offline ids each call.
std::vector<Json> makeSales(const Json &products)
{
    std::vector<Json> sales;
    for (int i = 0; i < kSales; ++i) {
        Json cart = Json::array();
        double total = 0;
        // Gives 1, 2, 3, 1, ... lines, which makes 1,999 lines over the 1,000 sales.
        for (int l = 0; l <= i % 3; ++l) {
            // Wraps round the catalogue: for i = 5 and l = 1 the index is 38, which is product 8
            // in a list of 30. The list must not be empty, and demoProducts() sees to that.
            const Json &product = products.at(size_t(i * 7 + l * 3) % products.size());
            const double price = product.at("selling_price").get<double>();
            // Runs from 1 to 3: i = 4 and l = 1 give 1 + 5 % 3 = 3.
            const double quantity = 1 + (i + l) % 3;
            Json line = Json::object();
            line["id"] = product.at("id");
            line["name"] = product.at("name");
            line["price"] = price;
            line["quantity"] = quantity;
            line["stock"] = product.value("stock_quantity", Json(0));
            line["discount"] = 0.0;
            line["unit_mode"] = "unit";
            cart.push_back(std::move(line));
            // Summed from the same price and quantity the line carries, with no discount, so the
            // total agrees with the cart.
            total += price * quantity;
        }
        Json sale = Json::object();
        // Serves as the key in the local queue and, in barePosts(), as the Idempotency-Key header,
        // so it has to differ from sale to sale.
        sale["offline_id"] = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
        sale["cart"] = std::move(cart);
        sale["total_amount"] = total;
        sale["discount"] = 0.0;
        sale["payment_type"] = "cash";
        sale["payment_method"] = "cash";
        sale["customer_id"] = nullptr;
        sales.push_back(std::move(sale));
    }
    return sales;
}

// Throws on an empty list too, since makeSales() divides by its size.
Json demoProducts()
{
    ApiService api;
    const Json data = QCoro::waitFor(api.fetchPosData());
    if (data.value("success", false) != true || !data.contains("products") || data.at("products").empty())
        throw Failure{QStringLiteral("no demo products from pos/data")};
    return data.at("products");
}

// A reply without a summary or count reads as 0, which then fails the check in productSync().
int salesToday()
{
    ApiService api;
    const Json history = QCoro::waitFor(api.fetchSalesHistory());
    const Json summary = history.value("summary", Json::object());
    return summary.value("sales_count", 0);
}

double productSync()
{
    // Declared first so that it goes last: the dashboard is destroyed before the terminal, and the
    // terminal before the server.
    BackOffice server;
    Terminal terminal(server);
    const std::vector<Json> sales = makeSales(demoProducts());

    DashboardScreenState dashboard; // its start-up sync finds an empty queue
    // Sales are queued after the dashboard has settled; otherwise its start-up sync could send
    // some of them outside the timed part.
    if (!bench::spinUntil([&] { return !dashboard.syncing() && !dashboard.loading(); }, 30000))
        throw Failure{QStringLiteral("the dashboard did not settle")};
    for (const Json &sale : sales)
        if (!terminal.queue()->saveSaleLocally(QString::fromStdString(sale.at("offline_id").get<std::string>()), sale))
            throw Failure{QStringLiteral("could not queue a sale: ") + terminal.queue()->lastError()};

    // Connected before the sync starts, so a signal sent during the call itself is counted.
    QSignalSpy finished(&dashboard, &DashboardScreenState::syncFinished);
    QElapsedTimer clock;
    // Queueing the sales is already done and stays out of the time.
    clock.start();
    dashboard.syncOfflineData();
    if (!bench::spinUntil([&] { return finished.count() > 0; }, 600000))
        throw Failure{QStringLiteral("the sync did not finish in 10 minutes")};
    const double ms = double(clock.nsecsElapsed()) / 1e6;

    // No value means the queue could not be read; it is printed as -1 and fails the check below.
    const auto left = terminal.queue()->getPendingSales();
    const int recorded = salesToday();
    std::fprintf(stderr, "bench_sync: product sync %.0f ms; %lld left in the queue, %d recorded by the server\n", ms,
                 left ? qlonglong(left->size()) : -1LL, recorded);
    // Both ends must agree before the time counts: an empty queue alone would not show that the
    // server recorded all 1,000 sales.
    if (!left || !left->isEmpty() || recorded != kSales)
        throw Failure{QStringLiteral("the sync left %1 queued and the server recorded %2 of %3")
                          .arg(left ? left->size() : -1)
                          .arg(recorded)
                          .arg(kSales)};
    return ms;
}

double barePosts()
{
    BackOffice server;
    Terminal terminal(server);
    const std::vector<Json> sales = makeSales(demoProducts());
    // The path is appended as it is, so the URL the server prints has to end in a slash.
    const QUrl url(server.url() + QStringLiteral("pos/sale"));

    // The same headers the product sends for a queued row.
    QNetworkAccessManager manager;
    QElapsedTimer clock;
    clock.start();
    for (const Json &sale : sales) {
        QNetworkRequest request(url);
        request.setRawHeader("Accept", "application/json");
        request.setRawHeader("Authorization", "Bearer " + terminal.token());
        request.setRawHeader("Content-Type", "application/json");
        request.setRawHeader("Idempotency-Key", QByteArray::fromStdString(sale.at("offline_id").get<std::string>()));
        // Encoding the body is inside the timed part, as is reading the token for each request.
        std::unique_ptr<QNetworkReply> reply(manager.post(request, json::encode(sale)));
        QEventLoop wait;
        QObject::connect(reply.get(), &QNetworkReply::finished, &wait, &QEventLoop::quit);
        // Blocks until this reply is finished, so there is one request in flight at a time.
        wait.exec();
        const std::optional<Json> answer = json::parse(reply->readAll());
        // A sale counts as accepted when the status is 200 and the body says success; a single
        // refusal ends the bench. The parsed answer is tested before it is used.
        if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200 || !answer
            || answer->value("success", false) != true)
            throw Failure{QStringLiteral("a plain POST was refused: ") + reply->errorString()};
    }
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    std::fprintf(stderr, "bench_sync: plain POSTs %.0f ms\n", ms);
    return ms;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    try {
        std::vector<double> product, bare;
        // Alternating which side goes first, so neither always meets a warmer machine.
        for (int i = 0; i < kRepeats; ++i) {
            // Over the three repeats the product goes first, then second, then first again.
            if (i % 2) {
                bare.push_back(barePosts());
                product.push_back(productSync());
            } else {
                product.push_back(productSync());
                bare.push_back(barePosts());
            }
        }
        // Milliseconds become seconds here: medians of 2400 and 2000 print as 2.40 s and 2.00 s, a
        // ratio of 1.20, which meets the goal of 1.3.
        bench::reportRow(kFigure, bench::median(product) / 1000, bench::median(bare) / 1000, "s",
                         bench::Goal::ratioAtMost(1.3));
    } catch (const Failure &failure) {
        std::fprintf(stderr, "bench_sync: %s\n", qPrintable(failure.why));
        bench::reportFailure(kFigure, failure.why.toStdString());
        return 1;
    }
    return 0;
}
