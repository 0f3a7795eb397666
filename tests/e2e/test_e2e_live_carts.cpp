// Two restaurant terminals (two processes, two profiles) and the reference
// back office share open orders, inside a network namespace this test owns:
// first with a link whose broadcasts reach both terminals, then with no route
// for broadcasts at all, where the server poll must carry every change.
#include <QDir>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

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
        m_backOffice->start(KASSORA_BACKOFFICE_PROGRAM,
                            {"--demo", "--demo-password", kPassword, "--db",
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
        if (broadcastRoute) {
            // A link with the default route: 255.255.255.255 leaves through it and
            // every socket on port 8888 in this namespace gets a copy.
            QVERIFY(run({"ip", "link", "add", "kassora-a", "type", "veth", "peer", "name", "kassora-b"}));
            QVERIFY(run({"ip", "addr", "add", "10.213.0.1/24", "dev", "kassora-a"}));
            QVERIFY(run({"ip", "link", "set", "kassora-a", "up"}));
            QVERIFY(run({"ip", "link", "set", "kassora-b", "up"}));
            QVERIFY(run({"ip", "route", "add", "default", "dev", "kassora-a"}));
        }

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
};

QTEST_GUILESS_MAIN(TestE2eLiveCarts)
#include "test_e2e_live_carts.moc"
