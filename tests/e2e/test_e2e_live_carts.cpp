// Two restaurant terminals (two processes, two profiles) and the reference
// back office share open orders, inside a network namespace this test owns:
// first with a link whose broadcasts reach both terminals, then with no route
// for broadcasts at all, where the server poll must carry every change.
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

namespace {

const char *kPassword = "e2e-pass-2026";
const char *kEmail = "restaurant@kassora.demo";

bool run(const QStringList &command)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(command.first(), command.mid(1));
    return process.waitForFinished(10000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

quint16 freeTcpPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// One terminal process and its command line.
class Terminal
{
public:
    Terminal(const QString &apiUrl, const QString &storedCarts = {})
    {
        QDir(m_profile.path()).mkpath("config");
        QDir(m_profile.path()).mkpath("data");
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("KASSORA_API_BASE_URL", apiUrl);
        env.insert("XDG_CONFIG_HOME", m_profile.path() + "/xdg-config");
        env.insert("XDG_DATA_HOME", m_profile.path() + "/xdg-data");
        env.insert("QT_QPA_PLATFORM", "offscreen");
        m_process.setProcessEnvironment(env);
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        m_process.setReadChannel(QProcess::StandardOutput);
        QObject::connect(&m_process, &QProcess::readyReadStandardError, [this] {
            m_errors += m_process.readAllStandardError();
        });
        QStringList args{m_profile.path(), kEmail, kPassword};
        if (!storedCarts.isEmpty())
            args << storedCarts;
        m_process.start(KASSORA_RES_TERMINAL, args);
    }
    ~Terminal()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.write("quit\n");
            if (!m_process.waitForFinished(5000)) {
                m_process.kill();
                m_process.waitForFinished(5000);
            }
        }
    }

    QString nextLine(int ms = 30000)
    {
        if (!QTest::qWaitFor([&] { return m_process.canReadLine() || m_process.state() == QProcess::NotRunning; }, ms))
            return {};
        return QString::fromUtf8(m_process.readLine()).trimmed();
    }

    QString ask(const QString &command)
    {
        m_process.write(command.toUtf8() + "\n");
        return nextLine(10000);
    }

    // Asks until the answer is `expected` (or 20 s went by); the last answer.
    QString askUntil(const QString &command, const QString &expected)
    {
        QString last;
        (void)QTest::qWaitFor([&] { return (last = ask(command)) == expected; }, 20000);
        return last;
    }

    QString errors() const { return QString::fromUtf8(m_errors); }
    qint64 pid() const { return m_process.processId(); }
    bool waitForExit(int ms) { return m_process.waitForFinished(ms); }

private:
    QTemporaryDir m_profile;
    QProcess m_process;
    QByteArray m_errors;
};

} // namespace

class TestE2eLiveCarts : public QObject
{
    Q_OBJECT
    QTemporaryDir m_serverDir;
    std::unique_ptr<QProcess> m_backOffice;
    quint16 m_port = 0;

    QString apiUrl() const { return QString("http://127.0.0.1:%1/api/").arg(m_port); }

    // One request to the back office as the test itself; the answer's JSON.
    QJsonObject call(const QByteArray &verb, const QString &path, const QByteArray &body = {},
                     const QByteArray &contentType = "application/json")
    {
        QNetworkAccessManager manager;
        QNetworkRequest request(QUrl(path.startsWith('/') ? QString("http://127.0.0.1:%1%2").arg(m_port).arg(path)
                                                          : apiUrl() + path));
        request.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
        if (!m_token.isEmpty())
            request.setRawHeader("Authorization", "Bearer " + m_token);
        QNetworkReply *reply = manager.sendCustomRequest(request, verb, body);
        (void)QTest::qWaitFor([reply] { return reply->isFinished(); }, 10000);
        const QJsonObject answer = QJsonDocument::fromJson(reply->readAll()).object();
        delete reply;
        return answer;
    }

    // The server's shared carts, as every terminal's poll reads them.
    QStringList serverSlots()
    {
        if (m_token.isEmpty()) {
            const QJsonObject login = call("POST", "login",
                                           QByteArray("email=") + kEmail + "&password=" + kPassword + "&device_name=e2e",
                                           "application/x-www-form-urlencoded");
            m_token = login.value("data").toObject().value("token").toString().toUtf8();
        }
        return call("GET", "res/pos-data").value("data").toObject().value("live_carts").toObject().keys();
    }

    void addBroadcastRoute()
    {
        // A link with the default route: 255.255.255.255 leaves through it and
        // every socket on port 8888 in this namespace gets a copy.
        QVERIFY(run({"ip", "link", "add", "kassora-a", "type", "veth", "peer", "name", "kassora-b"}));
        QVERIFY(run({"ip", "addr", "add", "10.213.0.1/24", "dev", "kassora-a"}));
        QVERIFY(run({"ip", "link", "set", "kassora-a", "up"}));
        QVERIFY(run({"ip", "link", "set", "kassora-b", "up"}));
        QVERIFY(run({"ip", "route", "add", "default", "dev", "kassora-a"}));
    }

    QByteArray m_token;

private slots:
    void initTestCase()
    {
        if (qEnvironmentVariableIsSet("KASSORA_NO_NETNS"))
            QSKIP("needs a network namespace of its own (run as root through netns-run)");
        QVERIFY(run({"ip", "link", "set", "lo", "up"}));
    }

    void init()
    {
        // A fresh back office per case: no carts left from the one before.
        m_port = freeTcpPort();
        m_backOffice = std::make_unique<QProcess>();
        m_backOffice->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_token.clear();
        m_backOffice->start(KASSORA_BACKOFFICE_PROGRAM,
                            {"--demo", "--fault-injection", "--demo-password", kPassword, "--db",
                             m_serverDir.filePath(QString("server-%1.db").arg(m_port)), "--port",
                             QString::number(m_port)});
        QVERIFY(m_backOffice->waitForStarted(5000));
        QVERIFY(QTest::qWaitFor([&] {
            QTcpSocket probe;
            probe.connectToHost(QHostAddress::LocalHost, m_port);
            return probe.waitForConnected(200);
        }, 15000));
    }

    void cleanup()
    {
        m_backOffice->terminate();
        if (!m_backOffice->waitForFinished(5000))
            m_backOffice->kill();
        m_backOffice.reset();
        QProcess::execute("sh", {"-c", "ip link del kassora-a 2>/dev/null; true"}); // the veth pair goes with it
    }

    void dishesTravelBetweenTerminals_data()
    {
        QTest::addColumn<bool>("broadcastRoute");
        QTest::newRow("through datagrams") << true;
        QTest::newRow("datagrams blocked, through the server") << false;
    }

    void dishesTravelBetweenTerminals()
    {
        QFETCH(bool, broadcastRoute);
        if (broadcastRoute)
            addBroadcastRoute();

        Terminal cashier(apiUrl());
        QVERIFY2(cashier.nextLine() == "ready", qPrintable(cashier.errors()));
        const QString table = cashier.ask("active").section(' ', 1);
        QCOMPARE(table, QString("T1")); // the first table of the demo restaurant

        // The waiter's terminal holds a line already sent to the kitchen.
        const QString sentLine = "[{\"id\":9001,\"name\":\"Masala Papad\",\"sku\":\"Veg Starters\",\"price\":60.0,"
                                 "\"qty\":2,\"sent_qty\":2,\"unit\":\"plate\",\"variant\":\"base\",\"notes\":\"\"}]";
        Terminal waiter(apiUrl(), "{\"" + table + "\":" + sentLine + "}");
        QVERIFY2(waiter.nextLine() == "ready", qPrintable(waiter.errors()));
        QCOMPARE(waiter.ask("active"), "active " + table);
        QCOMPARE(cashier.askUntil("cart " + table, "cart " + sentLine), "cart " + sentLine);

        // A dish tapped on the waiter's terminal shows on the cashier's card.
        QCOMPARE(waiter.ask("tap dish_Paneer Tikka"), QString("ok"));
        QCOMPARE(waiter.ask("qty Paneer Tikka"), QString("qty 1"));
        QCOMPARE(cashier.askUntil("qty Paneer Tikka", "qty 1"), QString("qty 1"));
        const QString waiterCart = waiter.ask("cart " + table);
        QVERIFY(waiterCart.contains("\"sent_qty\":2"));
        QCOMPARE(cashier.ask("cart " + table), waiterCart);

        // And back: the cashier adds one more; the waiter sees 2.
        QCOMPARE(cashier.ask("tap dish_Paneer Tikka"), QString("ok"));
        QCOMPARE(waiter.askUntil("qty Paneer Tikka", "qty 2"), QString("qty 2"));
        QCOMPARE(waiter.ask("cart " + table), cashier.ask("cart " + table));

        const QStringList stats = cashier.ask("stats").split(' ');
        QCOMPARE(stats.size(), 3);
        if (broadcastRoute) {
            QVERIFY2(stats[1].toInt() >= 1, qPrintable("no change came by datagram: " + stats.join(' ')));
        } else {
            QCOMPARE(stats[1], QString("0")); // nothing can arrive by datagram here
            QVERIFY2(stats[2].toInt() >= 1, qPrintable("no change came by the poll: " + stats.join(' ')));
        }
        QVERIFY2(!cashier.errors().contains("res_terminal:"), qPrintable(cashier.errors()));
    }

    // A pickup order placed on one terminal stays gone everywhere: on the
    // other terminal (even when it changes its own carts meanwhile, so its
    // poll waits and its push carries its whole map), on the server, and
    // after several polls. Placed live, and queued after a refused attempt
    // with no datagrams getting through.
    void placedOrderStaysGone_data()
    {
        QTest::addColumn<bool>("queued");
        QTest::addColumn<bool>("broadcastRoute");
        QTest::newRow("placed live, datagrams through") << false << true;
        QTest::newRow("queued, no datagrams") << true << false;
    }

    void placedOrderStaysGone()
    {
        QFETCH(bool, queued);
        QFETCH(bool, broadcastRoute);
        if (broadcastRoute)
            addBroadcastRoute();
        Terminal cashier(apiUrl());
        QVERIFY2(cashier.nextLine() == "ready", qPrintable(cashier.errors()));
        Terminal waiter(apiUrl());
        QVERIFY2(waiter.nextLine() == "ready", qPrintable(waiter.errors()));

        QCOMPARE(cashier.ask("new Pickup"), QString("active Pickup #1"));
        QCOMPARE(cashier.ask("tap dish_Paneer Tikka"), QString("ok"));
        const QString order = cashier.ask("cart Pickup #1");
        QVERIFY(order.contains("Paneer Tikka"));
        QCOMPARE(waiter.askUntil("cart Pickup #1", order), order); // the waiter sees the open order
        QVERIFY(QTest::qWaitFor([&] { return serverSlots().contains("Pickup #1"); }, 10000));
        QVERIFY(cashier.ask("customer").size() > QString("customer ").size());

        if (queued)
            call("POST", "/_faults", R"({"path":"res/sales","method":"POST","status":503,"times":1})");
        const QString placed = cashier.ask("place");
        QVERIFY2(placed.startsWith(queued ? "placed OFF-" : "placed RES-"), qPrintable(placed));
        // The waiter changes its own table at once: its whole map goes to the server.
        QCOMPARE(waiter.ask("tap dish_Veg Spring Roll"), QString("ok"));

        const auto gone = [&] {
            return !cashier.ask("keys").contains("Pickup #1") && !waiter.ask("keys").contains("Pickup #1")
                && !serverSlots().contains("Pickup #1");
        };
        QVERIFY2(QTest::qWaitFor(gone, 20000), qPrintable(waiter.ask("keys") + " / " + serverSlots().join(',')));
        // And it does not come back with the next polls and pushes.
        QCOMPARE(waiter.ask("tap dish_Veg Spring Roll"), QString("ok"));
        QTest::qWait(6000);
        QVERIFY2(gone(), qPrintable(cashier.ask("keys") + " / " + waiter.ask("keys") + " / "
                                    + serverSlots().join(',')));
        QVERIFY2(!cashier.errors().contains("res_terminal:"), qPrintable(cashier.errors()));
    }

    // SIGTERM (a logout, a shutdown) quits as closing the window does: the
    // change still waiting for its push reaches the server.
    void pendingPushSurvivesSigterm()
    {
        Terminal waiter(apiUrl());
        QVERIFY2(waiter.nextLine() == "ready", qPrintable(waiter.errors()));
        const QString table = waiter.ask("active").section(' ', 1);
        QCOMPARE(waiter.ask("tap dish_Paneer Tikka"), QString("ok"));
        QVERIFY(::kill(pid_t(waiter.pid()), SIGTERM) == 0); // within the push's 500 ms delay
        QVERIFY(waiter.waitForExit(10000));
        serverSlots(); // signs in
        const QJsonArray lines = call("GET", "res/pos-data").value("data").toObject().value("live_carts")
                                         .toObject().value(table).toArray();
        QCOMPARE(lines.size(), 1);
        QCOMPARE(lines.at(0).toObject().value("name").toString(), QString("Paneer Tikka"));
    }
};

QTEST_GUILESS_MAIN(TestE2eLiveCarts)
#include "test_e2e_live_carts.moc"
