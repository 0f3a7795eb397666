// The netlink monitor against real links. Link-changing tests only run inside
// a throwaway network namespace made by tests/support/netns-run; anywhere
// else they skip without touching a single interface.

#include "netlink_connectivity_monitor.h"
#include "network_information_monitor.h"

#include <QDir>
#include <QFile>
#include <QNetworkInterface>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QDeadlineTimer>
#include <QThread>
#include <QtTest>

#include <fcntl.h>
#include <linux/if.h>
#include <linux/if_tun.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

// Being offline is a list with the one entry "none", not an empty list.
const QStringList offline{QStringLiteral("none")};
const QStringList wired{QStringLiteral("ethernet")};

// Addresses come from the documentation ranges (TEST-NET-1..3, 2001:db8::/32).
const QString netA = QStringLiteral("192.0.2.10/24");

} // namespace

// QSKIP returns from the function it stands in, so use this directly in a test function and before
// anything is changed. Inside a helper it would only leave the helper, and the test would go on.
// The do/while makes it a single statement.
#define REQUIRE_FRESH_NETNS()                                                                                     \
    do {                                                                                                          \
        if (!m_freshNetns)                                                                                        \
            QSKIP(qPrintable(m_noNetnsReason));                                                                   \
    } while (false)

// The tests fall into two groups. Those on kinds and on the socket use temporary folders or only
// read, and run anywhere. The other five change links and begin with REQUIRE_FRESH_NETNS. They
// share the namespace decision from initTestCase() and the lists of created links and open tun
// descriptors, which cleanup() empties after each run.
class TestConnectivity : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    // QTest calls the slot ending in _data first and then runs the slot of the same name once for
    // each row, with init and cleanup around every row.
    void interfaceKind_data();
    void interfaceKind();
    void networkInformationKinds_data();
    void networkInformationKinds();
    void socketClosedOnDestruction();

    void upAndDownAreSignalledOnce();
    void linkKinds_data();
    void linkKinds();
    void usableAddresses_data();
    void usableAddresses();
    void survivesEventOverflow();
    void checkSeesAChangeBeforeTheEventLoopRuns();

private:
    // Pass false for warn when a failure is expected and the caller has another way to go on.
    bool ip(const QStringList &args, bool warn = true);
    bool addWiredLink(const QString &name);
    bool addAttachedTun(const QString &name, bool tap);
    bool waitForFlag(const QString &name, QNetworkInterface::InterfaceFlag flag);

    // False until every check in initTestCase() has passed, so an early return there leaves the
    // link tests skipped.
    bool m_freshNetns = false;
    QString m_noNetnsReason;
    QString m_ipTool;
    // Links to delete by name in cleanup(). The far end of a veth pair is not listed, because
    // deleting one end removes both.
    QStringList m_createdLinks;
    // Descriptors that keep tun and tap devices alive. These devices are not in m_createdLinks,
    // since closing the descriptor removes them.
    QList<int> m_tunFds;
};

// Each check that fails stores its reason for the skip message and returns. Only the last line
// allows links to be changed.
void TestConnectivity::initTestCase()
{
    // Decide once, before anything is changed, whether this is our own namespace.
    if (qEnvironmentVariableIsSet("KASSORA_NO_NETNS")) {
        m_noNetnsReason = QStringLiteral("no private network namespace: netns-run needs root and `ip netns`");
        return;
    }
    // With folders given, findExecutable() searches only those and not PATH. The sbin folders are
    // often missing from the PATH of an ordinary user.
    m_ipTool = QStandardPaths::findExecutable(QStringLiteral("ip"), {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin"),
                                                                      QStringLiteral("/usr/bin"), QStringLiteral("/bin")});
    if (m_ipTool.isEmpty()) {
        m_noNetnsReason = QStringLiteral("the `ip` tool (iproute2) is not installed");
        return;
    }
    QProcess identify;
    // Prints the name of the namespace this process runs in, or nothing if it has no name. Empty
    // output then fails the prefix check below, as it does when the command gives no answer in
    // time.
    identify.start(m_ipTool, {QStringLiteral("netns"), QStringLiteral("identify"),
                              QString::number(QCoreApplication::applicationPid())});
    identify.waitForFinished(10000);
    const QString netnsName = QString::fromLocal8Bit(identify.readAllStandardOutput()).trimmed();
    if (!netnsName.startsWith(QLatin1String("kassora-test-"))) {
        m_noNetnsReason = QStringLiteral("not inside a namespace made by tests/support/netns-run");
        return;
    }
    // A new namespace holds only the loopback interface, and it is down. This is a second guard
    // besides the name. It can be made only once, at the start, because
    // upAndDownAreSignalledOnce() brings lo up and leaves it so. A second run in the same
    // namespace is therefore skipped.
    const auto interfaces = QNetworkInterface::allInterfaces();
    if (interfaces.size() != 1 || interfaces.first().name() != QLatin1String("lo")
        || interfaces.first().flags().testFlag(QNetworkInterface::IsUp)) {
        m_noNetnsReason = QStringLiteral("network namespace %1 is not fresh").arg(netnsName);
        return;
    }
    m_freshNetns = true;
}

// Runs after every test and every data row, also after a failure or a skip. The tests use the name
// kt0 again and again, so a link left behind would make the next one fail to create its own.
void TestConnectivity::cleanup()
{
    for (int fd : std::as_const(m_tunFds))
        ::close(fd); // removes the tun/tap device with it
    m_tunFds.clear();
    if (m_freshNetns) {
        for (const QString &name : std::as_const(m_createdLinks))
            QProcess::execute(m_ipTool, {QStringLiteral("link"), QStringLiteral("del"), name});
    }
    m_createdLinks.clear();
}

bool TestConnectivity::ip(const QStringList &args, bool warn)
{
    // The guard is repeated here, so a new test that forgets REQUIRE_FRESH_NETNS still cannot
    // change the interfaces of the host through this helper.
    if (!m_freshNetns) {
        qCritical("refusing to run ip outside a fresh test namespace");
        return false;
    }
    QProcess p;
    p.start(m_ipTool, args);
    // Waiting blocks without running the event loop of the test, which the last two tests depend
    // on. A timeout, a crash and an exit code other than 0 all count as failure.
    if (!p.waitForFinished(10000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        if (warn)
            qWarning().noquote() << "ip" << args.join(u' ') << "failed:" << p.readAllStandardError().trimmed();
        return false;
    }
    return true;
}

// Creates the link but leaves it down. The caller adds addresses and brings it up when the test
// needs that.
bool TestConnectivity::addWiredLink(const QString &name)
{
    if (ip({QStringLiteral("link"), QStringLiteral("add"), name, QStringLiteral("type"), QStringLiteral("dummy")},
           false)) {
        m_createdLinks << name;
        return true;
    }
    // Kernels without the dummy driver: a veth pair whose far end is up has carrier too.
    const QString peer = name + u'p';
    // For kt0 the far end is named kt0p.
    if (!ip({QStringLiteral("link"), QStringLiteral("add"), name, QStringLiteral("type"), QStringLiteral("veth"),
             QStringLiteral("peer"), QStringLiteral("name"), peer}))
        return false;
    // Note the link before the far end is brought up, so that cleanup() removes the pair even if
    // that step fails.
    m_createdLinks << name;
    return ip({QStringLiteral("link"), QStringLiteral("set"), peer, QStringLiteral("up")});
}

// A tun/tap only has carrier while a process holds it open.
bool TestConnectivity::addAttachedTun(const QString &name, bool tap)
{
    // O_CLOEXEC keeps the descriptor out of the ip processes started later, so the device depends
    // on this process alone.
    const int fd = ::open("/dev/net/tun", O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        qWarning("open /dev/net/tun: %s", strerror(errno));
        return false;
    }
    ifreq ifr{};
    // A tap carries Ethernet frames and a tun carries IP packets. IFF_NO_PI leaves out the extra
    // header in front of each packet.
    ifr.ifr_flags = static_cast<short>((tap ? IFF_TAP : IFF_TUN) | IFF_NO_PI);
    const QByteArray raw = name.toLatin1();
    // The structure starts zeroed and at most IFNAMSIZ - 1 bytes are copied, so the name always
    // ends in a null byte.
    std::memcpy(ifr.ifr_name, raw.constData(), std::min<size_t>(raw.size(), IFNAMSIZ - 1));
    if (::ioctl(fd, TUNSETIFF, &ifr) < 0) {
        qWarning("TUNSETIFF: %s", strerror(errno));
        ::close(fd);
        return false;
    }
    // Keep the descriptor open until cleanup(). Closing it here would remove the device before the
    // test could use it.
    m_tunFds << fd;
    return true;
}

// Polls because the kernel may set a flag, above all the one for carrier, a moment after the ip
// command has returned. It gives up after five seconds with a warning and false, which the caller
// turns into a failure.
bool TestConnectivity::waitForFlag(const QString &name, QNetworkInterface::InterfaceFlag flag)
{
    QDeadlineTimer deadline(5000);
    while (!deadline.hasExpired()) {
        if (QNetworkInterface::interfaceFromName(name).flags().testFlag(flag))
            return true;
        QTest::qWait(20);
    }
    qWarning().noquote() << name << "never got flag" << flag;
    return false;
}

// The portable monitor of the other systems: what Qt's backend reports, as kinds.
void TestConnectivity::networkInformationKinds_data()
{
    using R = QNetworkInformation::Reachability;
    using M = QNetworkInformation::TransportMedium;
    QTest::addColumn<R>("reachability");
    QTest::addColumn<M>("medium");
    QTest::addColumn<QStringList>("kinds");
    // Reachability is decided before the medium, so WiFi that is disconnected gives "none" and not
    // "wifi".
    QTest::newRow("disconnected, whatever the medium") << R::Disconnected << M::WiFi << offline;
    QTest::newRow("online by cable") << R::Online << M::Ethernet << wired;
    QTest::newRow("local network only counts") << R::Local << M::WiFi << QStringList{"wifi"};
    QTest::newRow("cellular") << R::Site << M::Cellular << QStringList{"mobile"};
    QTest::newRow("bluetooth") << R::Online << M::Bluetooth << QStringList{"other"};
    // Not knowing is not the same as being offline. The result is "other", so a sync is still
    // tried.
    QTest::newRow("the backend cannot tell") << R::Unknown << M::Unknown << QStringList{"other"};
}

void TestConnectivity::networkInformationKinds()
{
    QFETCH(QNetworkInformation::Reachability, reachability);
    QFETCH(QNetworkInformation::TransportMedium, medium);
    QFETCH(QStringList, kinds);
    // The mapping is static and depends on its two arguments alone, so the rows hold whatever the
    // machine is connected to.
    QCOMPARE(NetworkInformationConnectivityMonitor::kindsOf(reachability, medium), kinds);
    // Whatever backend this machine has (or none), a check answers kinds a sync can act on.
    NetworkInformationConnectivityMonitor monitor;
    QVERIFY(!monitor.checkConnectivity().isEmpty());
}

void TestConnectivity::interfaceKind_data()
{
    // The value is written to the file "type". An empty one means that the file is not created at
    // all.
    QTest::addColumn<QString>("arpType");
    QTest::addColumn<QString>("uevent");
    QTest::addColumn<QStringList>("entries"); // extra files or folders ("name/") in the interface folder
    QTest::addColumn<QString>("driver");
    QTest::addColumn<QString>("expected");

    const QString ueventPlain = QStringLiteral("INTERFACE=x\nIFINDEX=3\n");
    QTest::newRow("wired") << "1" << ueventPlain << QStringList{} << "" << "ethernet";
    QTest::newRow("wifi by wireless folder") << "1" << ueventPlain << QStringList{"wireless/"} << "" << "wifi";
    QTest::newRow("wifi by phy80211") << "1" << ueventPlain << QStringList{"phy80211/"} << "" << "wifi";
    // The DEVTYPE line decides here. The wireguard row below has the same type number and comes
    // out as "vpn".
    QTest::newRow("wwan devtype wins over raw type")
        << "65534" << "DEVTYPE=wwan\nINTERFACE=wwan0\n" << QStringList{} << "" << "mobile";
    // Only the driver name tells this modem from a cable. The e1000e row below differs in nothing
    // else and stays "ethernet".
    QTest::newRow("usb modem driver") << "1" << ueventPlain << QStringList{} << "qmi_wwan" << "mobile";
    QTest::newRow("raw-ip modem") << "519" << ueventPlain << QStringList{} << "" << "mobile";
    QTest::newRow("wired with an ordinary driver") << "1" << ueventPlain << QStringList{} << "e1000e" << "ethernet";
    QTest::newRow("wireguard") << "65534" << "DEVTYPE=wireguard\nINTERFACE=wg0\n" << QStringList{} << "" << "vpn";
    // Type, uevent and driver are the same as in the wired row, so the tun_flags entry has to be
    // checked before the type number is trusted.
    QTest::newRow("tap looks wired but is a tunnel") << "1" << ueventPlain << QStringList{"tun_flags"} << "" << "vpn";
    QTest::newRow("tun") << "65534" << ueventPlain << QStringList{"tun_flags"} << "" << "vpn";
    QTest::newRow("ppp") << "512" << ueventPlain << QStringList{} << "" << "vpn";
    QTest::newRow("ipip tunnel") << "768" << ueventPlain << QStringList{} << "" << "other";
    // A missing type file and one that is not a number both end as "other", not as a failure.
    QTest::newRow("no type file") << "" << ueventPlain << QStringList{} << "" << "other";
    QTest::newRow("garbage type") << "abc" << "" << QStringList{} << "" << "other";
}

void TestConnectivity::interfaceKind()
{
    QFETCH(QString, arpType);
    QFETCH(QString, uevent);
    QFETCH(QStringList, entries);
    QFETCH(QString, driver);
    QFETCH(QString, expected);

    QTemporaryDir root;
    QVERIFY(root.isValid());
    // The interface folder and the driver folders lie under one temporary root, so no real
    // interface is read.
    QDir dir(root.filePath(QStringLiteral("net/x")));
    QVERIFY(dir.mkpath(QStringLiteral(".")));
    auto write = [&](const QString &name, const QString &content) {
        QFile f(dir.filePath(name));
        // Succeeds only if all bytes were taken. The length is compared in UTF-8 bytes, not in
        // characters.
        return f.open(QIODevice::WriteOnly) && f.write(content.toUtf8()) == content.toUtf8().size();
    };
    if (!arpType.isEmpty())
        QVERIFY(write(QStringLiteral("type"), arpType + u'\n'));
    QVERIFY(write(QStringLiteral("uevent"), uevent));
    // "wireless/" becomes a folder and "tun_flags" becomes a file with a short text.
    for (const QString &entry : std::as_const(entries))
        QVERIFY(entry.endsWith(u'/') ? dir.mkpath(entry) : write(entry, QStringLiteral("0x1001\n")));
    if (!driver.isEmpty()) {
        const QString driverDir = root.filePath(QStringLiteral("drivers/") + driver);
        QVERIFY(QDir().mkpath(driverDir));
        QVERIFY(dir.mkpath(QStringLiteral("device")));
        // The driver is a symbolic link, and its name is the last part of the target. For qmi_wwan
        // the link points to drivers/qmi_wwan under the temporary root.
        QVERIFY(QFile::link(driverDir, dir.filePath(QStringLiteral("device/driver"))));
    }

    QCOMPARE(NetlinkConnectivityMonitor::interfaceKind(dir.path()), expected);
}

void TestConnectivity::socketClosedOnDestruction()
{
    // The entries for sockets link to names that are not real files, so they are listed only with
    // QDir::System. The descriptor that reads the folder is counted in each call and cancels out.
    auto openFds = [] { return QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System).size(); };
    const qsizetype before = openFds();
    {
        NetlinkConnectivityMonitor monitor;
        // A monitor that watches holds exactly one descriptor. If its socket could not be opened
        // it holds none, and the test is still valid.
        QCOMPARE(openFds(), before + (monitor.watchesChanges() ? 1 : 0));
    }
    QCOMPARE(openFds(), before);
}

void TestConnectivity::upAndDownAreSignalledOnce()
{
    REQUIRE_FRESH_NETNS();
    NetlinkConnectivityMonitor monitor;
    QVERIFY(monitor.watchesChanges());
    QSignalSpy changed(&monitor, &ConnectivityMonitor::connectivityChanged);
    QCOMPARE(monitor.checkConnectivity(), offline);

    // Loopback alone is not a connection, and churn on it is not a change.
    QVERIFY(ip({"link", "set", "lo", "up"}));
    // wait() returns false when the time runs out, so this asks for 600 ms without a signal.
    QVERIFY(!changed.wait(600));
    QCOMPARE(monitor.checkConnectivity(), offline);

    QVERIFY(addWiredLink("kt0"));
    // The address is added while the link is still down, so coming up is the single step that
    // changes "none" to "ethernet" and just one signal is due.
    QVERIFY(ip({"addr", "add", netA, "dev", "kt0"}));
    QVERIFY(ip({"link", "set", "kt0", "up"}));
    QTRY_COMPARE_WITH_TIMEOUT(changed.count(), 1, 5000);
    QCOMPARE(changed.last().first().toStringList(), wired);
    QCOMPARE(monitor.checkConnectivity(), wired);

    // Same kinds afterwards: no signal, however many messages it caused.
    QVERIFY(ip({"addr", "add", "192.0.2.11/24", "dev", "kt0"}));
    // The first address stays on the link, so the kinds are "ethernet" before, between and after
    // these two commands.
    QVERIFY(ip({"addr", "del", "192.0.2.11/24", "dev", "kt0"}));
    QVERIFY(!changed.wait(600));
    QCOMPARE(changed.count(), 1);

    QVERIFY(ip({"link", "set", "kt0", "down"}));
    QTRY_COMPARE_WITH_TIMEOUT(changed.count(), 2, 5000);
    QCOMPARE(changed.last().first().toStringList(), offline);
    QCOMPARE(monitor.checkConnectivity(), offline);
    // Going down can cause several kernel messages. Wait a little longer to catch a second signal
    // that comes late.
    QVERIFY(!changed.wait(400));
    QCOMPARE(changed.count(), 2);
}

void TestConnectivity::linkKinds_data()
{
    QTest::addColumn<QStringList>("links"); // created in this order: wired, tun, tap, idle-tap
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("wired") << QStringList{"wired"} << wired;
    QTest::newRow("tun") << QStringList{"tun"} << QStringList{"vpn"};
    QTest::newRow("tap") << QStringList{"tap"} << QStringList{"vpn"};
    // No process holds this tap open, so it is up and has an address but no carrier, and that
    // counts as offline.
    QTest::newRow("tap without carrier") << QStringList{"idle-tap"} << offline;
    // Four links give two kinds. "ethernet" comes first although the tun was created before the
    // wired link, so the order does not follow creation.
    QTest::newRow("duplicates collapse, order is fixed")
        << QStringList{"tun", "wired", "tap", "wired"} << QStringList{"ethernet", "vpn"};
}

void TestConnectivity::linkKinds()
{
    REQUIRE_FRESH_NETNS();
    QFETCH(QStringList, links);
    QFETCH(QStringList, expected);

    for (qsizetype i = 0; i < links.size(); ++i) {
        const QString name = QStringLiteral("kt%1").arg(i);
        const QString &type = links.at(i);
        if (type == QLatin1String("wired")) {
            QVERIFY(addWiredLink(name));
        } else if (type == QLatin1String("idle-tap")) {
            QVERIFY(ip({"tuntap", "add", "dev", name, "mode", "tap"}));
            // This tap was made by the ip tool and outlives it, so it must be deleted by name,
            // unlike one held by a descriptor.
            m_createdLinks << name;
        } else {
            QVERIFY(addAttachedTun(name, type == QLatin1String("tap")));
        }
        QVERIFY(ip({"addr", "add", QStringLiteral("198.51.100.%1/32").arg(10 + i), "dev", name}));
        QVERIFY(ip({"link", "set", name, "up"}));
        // Without carrier this tap never reaches IsRunning, so waiting for that flag would run
        // into the timeout.
        if (type == QLatin1String("idle-tap"))
            QVERIFY(waitForFlag(name, QNetworkInterface::IsUp));
        else
            QVERIFY(waitForFlag(name, QNetworkInterface::IsRunning));
    }

    // Created only after the links have settled, so this tests the first reading and needs no
    // change message.
    NetlinkConnectivityMonitor monitor;
    QCOMPARE(monitor.checkConnectivity(), expected);
}

void TestConnectivity::usableAddresses_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("IPv4") << netA << wired;
    // A self-assigned address means that nobody on the network gave one out. The link has carrier,
    // yet it does not count as a connection.
    QTest::newRow("IPv4 self-assigned") << "169.254.7.7/16" << offline;
    QTest::newRow("IPv6 global") << "2001:db8::10/64" << wired;
    // A private IPv6 address counts, just like a global one, since a server on the local network
    // may be reached through it.
    QTest::newRow("IPv6 unique local") << "fd6b:6173:736f::10/64" << wired;
    QTest::newRow("IPv6 link-local") << "fe80::10/64" << offline;
    // No address is added here. When the link comes up, the kernel may give it a link-local one by
    // itself, and that must not count.
    QTest::newRow("only the automatic link-local") << "" << offline;
}

void TestConnectivity::usableAddresses()
{
    REQUIRE_FRESH_NETNS();
    QFETCH(QString, address);
    QFETCH(QStringList, expected);

    QVERIFY(addWiredLink("kt0"));
    if (!address.isEmpty())
        QVERIFY(ip({"addr", "add", address, "dev", "kt0"}));
    QVERIFY(ip({"link", "set", "kt0", "up"}));
    // Make sure of the carrier first, so that an "offline" result can only come from the kind of
    // address.
    QVERIFY(waitForFlag("kt0", QNetworkInterface::IsRunning));

    NetlinkConnectivityMonitor monitor;
    QCOMPARE(monitor.checkConnectivity(), expected);
}

void TestConnectivity::survivesEventOverflow()
{
    REQUIRE_FRESH_NETNS();
    // The monitor must exist before the flood, because it is its socket that has to overflow.
    NetlinkConnectivityMonitor monitor;
    QVERIFY(monitor.watchesChanges());
    QCOMPARE(monitor.checkConnectivity(), offline);
    QSignalSpy changed(&monitor, &ConnectivityMonitor::connectivityChanged);
    QVERIFY(addWiredLink("kt0"));

    // Far more messages than the socket buffer holds, sent while the event
    // loop is blocked, with the one change that matters at the very end.
    QTemporaryFile batch;
    QVERIFY(batch.open());
    // Three networks with hosts 1 to 254 make 762 address commands, all on a link that is still
    // down.
    for (const char *net : {"192.0.2", "198.51.100", "203.0.113"}) {
        for (int host = 1; host < 255; ++host)
            batch.write(QByteArray("address add ") + net + '.' + QByteArray::number(host) + "/32 dev kt0\n");
    }
    batch.write("link set kt0 up\n");
    // Closing writes the buffered lines out, so ip reads the whole batch. The file stays on disk
    // until the object is destroyed.
    batch.close();
    // execute() blocks until ip has ended, so the monitor cannot read its socket meanwhile. A
    // single batch process also sends the messages much faster than one process for each address.
    QCOMPARE(QProcess::execute(m_ipTool, {"-batch", batch.fileName()}), 0);

    // The message about the link coming up may be among the lost ones, so the monitor has to find
    // the final state anyway, and report it once.
    QTRY_COMPARE_WITH_TIMEOUT(changed.count(), 1, 5000);
    QCOMPARE(changed.last().first().toStringList(), wired);

    // Still listening afterwards.
    QVERIFY(ip({"link", "set", "kt0", "down"}));
    QTRY_COMPARE_WITH_TIMEOUT(changed.count(), 2, 5000);
    QCOMPARE(changed.last().first().toStringList(), offline);
}

// A reading stands between changes, yet a check made while the event loop
// has not run (a request going out right after the link changed) reads the
// kernel's report itself.
void TestConnectivity::checkSeesAChangeBeforeTheEventLoopRuns()
{
    REQUIRE_FRESH_NETNS();
    NetlinkConnectivityMonitor monitor;
    QVERIFY(monitor.watchesChanges());
    QCOMPARE(monitor.checkConnectivity(), offline);
    // With no change in between, a second check has to give the same reading as the first.
    QCOMPARE(monitor.checkConnectivity(), offline);

    // From here on nothing runs the event loop: ip() waits for its process alone.
    const auto settlesOn = [&monitor](const QStringList &expected) {
        QDeadlineTimer deadline(5000);
        // The kernel may report the carrier a moment after ip has returned, so ask again until it
        // fits. The pause uses msleep() because QTest::qWait() would run the event loop and spoil
        // the test. The last reading is returned, so a failure shows what was seen.
        QStringList seen = monitor.checkConnectivity();
        while (seen != expected && !deadline.hasExpired()) {
            QThread::msleep(10);
            seen = monitor.checkConnectivity();
        }
        return seen;
    };
    QVERIFY(addWiredLink("kt0"));
    QVERIFY(ip({"addr", "add", netA, "dev", "kt0"}));
    QVERIFY(ip({"link", "set", "kt0", "up"}));
    QCOMPARE(settlesOn(wired), wired);
    QVERIFY(ip({"link", "set", "kt0", "down"}));
    // The "ethernet" reading from just before must not be given again, although no event has been
    // handled since.
    QCOMPARE(settlesOn(offline), offline);
}

// Uses a QCoreApplication, which provides the event loop for the signals and needs no display.
QTEST_GUILESS_MAIN(TestConnectivity)
#include "test_connectivity.moc"
