/*
 * Works out which kinds of network link are usable and signals when that set changes. The socket
 * only tells that something changed: drainSocket() then drops the cached reading and starts the
 * settle timer, whose end runs recheck() to read the interfaces again. checkConnectivity() drains
 * the socket itself before it trusts the cache. m_current is the reading that still stands, while
 * m_reported is the baseline that recheck() compares with before it emits.
 */
#include "netlink_connectivity_monitor.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QNetworkInterface>
#include <QSet>
#include <QSocketNotifier>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <net/if_arp.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>
#include <unistd.h>

#ifndef ARPHRD_RAWIP
#define ARPHRD_RAWIP 519
#endif

namespace {

// Time from the first change message to the new reading. A link that comes up can send link,
// address and route messages in a row, and one reading then answers them together.
constexpr int settleMs = 100;

// Reported kinds always come out in this order, so equal sets compare equal.
const char *const kindOrder[] = {"ethernet", "wifi", "mobile", "vpn", "other"};

// A file that cannot be opened gives the same empty result as an empty one, so callers treat both
// as "not told".
QByteArray readSmallFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.read(4096);
}

// The '=' belongs to the prefix, so a longer key that begins alike does not match. From
// "INTERFACE=wg0\nDEVTYPE=wireguard" the key DEVTYPE gives "wireguard"; an absent key gives an
// empty array.
QByteArray ueventValue(const QByteArray &uevent, const QByteArray &key)
{
    const QByteArray prefix = key + '=';
    for (const QByteArray &line : uevent.split('\n')) {
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed();
    }
    return {};
}

bool isUsableAddress(const QHostAddress &a)
{
    if (a.isNull() || a.isLoopback() || a.isMulticast() || a.isLinkLocal())
        return false;
    if (a.protocol() == QAbstractSocket::IPv4Protocol) {
        const quint32 v4 = a.toIPv4Address();
        // 169.254/16 is self-assigned: the link is up but nothing answered DHCP.
        return (v4 >> 24) != 0 && (v4 >> 16) != 0xa9fe;
    }
    // Unique local addresses (fc00::/7) count too: a site's own network may hand out nothing else.
    if (a.protocol() == QAbstractSocket::IPv6Protocol)
        return a.isGlobal() || a.isUniqueLocalUnicast();
    return false;
}

// Used only when /sys does not describe the interface (e.g. sysfs belongs to
// another network namespace).
QString kindFromQtType(QNetworkInterface::InterfaceType type)
{
    switch (type) {
    case QNetworkInterface::Ethernet:
        return QStringLiteral("ethernet");
    case QNetworkInterface::Wifi:
        return QStringLiteral("wifi");
    case QNetworkInterface::Ppp:
        return QStringLiteral("vpn");
    default:
        return QStringLiteral("other");
    }
}

} // namespace

NetlinkConnectivityMonitor::NetlinkConnectivityMonitor(QObject *parent)
    : ConnectivityMonitor(parent)
{
    m_settle.setSingleShot(true);
    m_settle.setInterval(settleMs);
    connect(&m_settle, &QTimer::timeout, this, &NetlinkConnectivityMonitor::recheck);
    // A failure is only logged: m_notifier then stays null, and checkConnectivity() reads the
    // interfaces on each call.
    openSocket();
}

NetlinkConnectivityMonitor::~NetlinkConnectivityMonitor()
{
    // Deleted by hand, before the close: as a child it would go only in the QObject destructor,
    // and until then would watch a closed descriptor.
    delete m_notifier;
    if (m_fd >= 0)
        ::close(m_fd);
}

QStringList NetlinkConnectivityMonitor::checkConnectivity()
{
    // Each check read every interface's folder in /sys, and a request asks
    // before it goes out.
    if (m_notifier && m_notifier->isEnabled()) {
        // Takes in messages the event loop has not delivered yet, so a change already queued
        // clears m_current before it is used.
        drainSocket();
        // Both are tested after the drain, which may have cleared the reading or switched the
        // notifier off.
        if (m_current && m_notifier->isEnabled())
            return *m_current;
    }
    const QStringList kinds = currentKinds();
    m_current = kinds;
    // Only the first reading becomes the baseline. Later ones leave m_reported alone, so the
    // pending recheck() still sees the difference and emits.
    if (!m_reported)
        m_reported = kinds;
    return kinds;
}

// The order of the tests matters: Wi-Fi cards, some modems and tap devices also carry the Ethernet
// type, so Ethernet is tried after them.
QString NetlinkConnectivityMonitor::interfaceKind(const QString &sysfsDir)
{
    const QDir dir(sysfsDir);
    if (dir.exists(QStringLiteral("wireless")) || dir.exists(QStringLiteral("phy80211")))
        return QStringLiteral("wifi");

    const QByteArray uevent = readSmallFile(dir.filePath(QStringLiteral("uevent")));
    const QByteArray devType = ueventValue(uevent, "DEVTYPE");
    bool typeOk = false;
    // The file holds a decimal number and a newline, such as "1\n" for Ethernet.
    const int arpType = readSmallFile(dir.filePath(QStringLiteral("type"))).trimmed().toInt(&typeOk);

    // USB modems do not always tag themselves as wwan; their driver does tell.
    static const QStringList modemDrivers = {QStringLiteral("qmi_wwan"), QStringLiteral("cdc_mbim"),
                                             QStringLiteral("huawei_cdc_ncm"), QStringLiteral("mhi_net")};
    // The link's last path component is the driver's name; an interface without a device behind it
    // has no link and gives an empty string.
    const QString driver = QFileInfo(dir.filePath(QStringLiteral("device/driver"))).symLinkTarget();
    if (devType == "wwan" || (!driver.isEmpty() && modemDrivers.contains(QFileInfo(driver).fileName()))
        || (typeOk && arpType == ARPHRD_RAWIP))
        return QStringLiteral("mobile");

    if (devType == "wireguard" || devType == "ppp" || dir.exists(QStringLiteral("tun_flags"))
        || (typeOk && (arpType == ARPHRD_NONE || arpType == ARPHRD_PPP)))
        return QStringLiteral("vpn");

    if (typeOk && arpType == ARPHRD_ETHER)
        return QStringLiteral("ethernet");
    return QStringLiteral("other");
}

// An interface counts when it is up, running, not loopback and has at least one usable address.
// Two wired cards give a single "ethernet".
QStringList NetlinkConnectivityMonitor::currentKinds()
{
    QSet<QString> found;
    const auto interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface &iface : interfaces) {
        const auto flags = iface.flags();
        if (!flags.testFlag(QNetworkInterface::IsUp) || !flags.testFlag(QNetworkInterface::IsRunning)
            || flags.testFlag(QNetworkInterface::IsLoopBack))
            continue;
        const auto entries = iface.addressEntries();
        const bool usable = std::any_of(entries.begin(), entries.end(), [](const QNetworkAddressEntry &e) {
            return isUsableAddress(e.ip());
        });
        if (!usable)
            continue;
        const QString sysfsDir = QStringLiteral("/sys/class/net/") + iface.name();
        found.insert(QFileInfo::exists(sysfsDir) ? interfaceKind(sysfsDir) : kindFromQtType(iface.type()));
    }

    QStringList kinds;
    for (const char *kind : kindOrder) {
        if (found.contains(QLatin1String(kind)))
            kinds.append(QLatin1String(kind));
    }
    // The list is never empty: being offline is a kind of its own.
    if (kinds.isEmpty())
        kinds.append(QStringLiteral("none"));
    return kinds;
}

void NetlinkConnectivityMonitor::openSocket()
{
    // Non-blocking is required: drainSocket() reads until the kernel answers EAGAIN and would
    // otherwise hang the event loop.
    const int fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_ROUTE);
    if (fd < 0) {
        qWarning("NetlinkConnectivityMonitor: change events are unavailable: netlink socket: %s",
                 qPrintable(qt_error_string(errno)));
        return;
    }
    sockaddr_nl local{};
    local.nl_family = AF_NETLINK;
    local.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR | RTMGRP_IPV4_ROUTE
                      | RTMGRP_IPV6_ROUTE;
    if (::bind(fd, reinterpret_cast<const sockaddr *>(&local), sizeof local) < 0) {
        // Saved first, since close() may overwrite errno.
        const int err = errno;
        ::close(fd);
        qWarning("NetlinkConnectivityMonitor: change events are unavailable: netlink bind: %s",
                 qPrintable(qt_error_string(err)));
        return;
    }
    // Set only after the bind succeeded, so the earlier returns leave it at -1.
    m_fd = fd;
    m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &NetlinkConnectivityMonitor::drainSocket);
}

void NetlinkConnectivityMonitor::drainSocket()
{
    // Messages only say "something changed"; the state itself is re-read
    // after the burst, so their payloads need no parsing.
    alignas(nlmsghdr) char buf[16384];
    bool changed = false;
    for (;;) {
        sockaddr_nl from{};
        socklen_t fromLen = sizeof from;
        const ssize_t n = ::recvfrom(m_fd, buf, sizeof buf, 0, reinterpret_cast<sockaddr *>(&from), &fromLen);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (errno == ENOBUFS) {
                // The kernel dropped messages: whatever they said, re-read everything.
                changed = true;
                continue;
            }
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                break;
            // Anything else would keep the notifier firing forever.
            qWarning("NetlinkConnectivityMonitor: change events stopped: netlink receive: %s",
                     qPrintable(qt_error_string(errno)));
            // From here on checkConnectivity() no longer uses the cache and reads the interfaces
            // each time.
            m_notifier->setEnabled(false);
            break;
        }
        if (from.nl_pid != 0)
            continue; // only the kernel reports changes

        size_t left = static_cast<size_t>(n);
        const char *p = buf;
        while (left >= sizeof(nlmsghdr)) {
            nlmsghdr hdr;
            std::memcpy(&hdr, p, sizeof hdr);
            // A length below the header's size, zero above all, would keep the walk from advancing
            // properly.
            if (hdr.nlmsg_len < sizeof(nlmsghdr) || hdr.nlmsg_len > left)
                break; // malformed or truncated: ignore the rest of this datagram
            switch (hdr.nlmsg_type) {
            case RTM_NEWLINK:
            case RTM_DELLINK:
            case RTM_NEWADDR:
            case RTM_DELADDR:
            case RTM_NEWROUTE:
            case RTM_DELROUTE:
                changed = true;
                break;
            default:
                break;
            }
            // Messages are padded to 4 bytes: a length of 30 advances by 32. The last one may lack
            // its padding, so the step is compared before the subtraction, which would wrap the
            // unsigned count.
            const size_t step = NLMSG_ALIGN(hdr.nlmsg_len);
            if (step >= left)
                break;
            p += step;
            left -= step;
        }
    }
    // Cleared at once, not when the timer ends, so a check made within the window reads the
    // interfaces anew.
    if (changed)
        m_current.reset();
    // A fixed window (not restarted per message) so a steady stream of
    // changes still gets reported.
    if (changed && !m_settle.isActive())
        m_settle.start();
}

void NetlinkConnectivityMonitor::recheck()
{
    const QStringList kinds = currentKinds();
    m_current = kinds;
    // A link that dropped and returned within the window, or a route change that left the kinds
    // alone, emits nothing.
    if (m_reported && *m_reported == kinds)
        return;
    // Stored before the signal, so a slot that asks again meets the new state.
    m_reported = kinds;
    emit connectivityChanged(kinds);
}
