#pragma once

#include "connectivity_monitor.h"

#include <QTimer>

#include <optional>

class QSocketNotifier;

// Linux monitor: reads the interfaces and listens to rtnetlink for link,
// address and route changes, all on the caller's event loop. While it listens,
// a reading stands until the kernel reports a change: a check first reads any
// report still waiting in the socket, so it is never older than the kernel's
// own view. Without the socket every check reads the interfaces.
class NetlinkConnectivityMonitor : public ConnectivityMonitor
{
    Q_OBJECT
public:
    explicit NetlinkConnectivityMonitor(QObject *parent = nullptr);
    ~NetlinkConnectivityMonitor() override;

    QStringList checkConnectivity() override;

    // Whether change events are being received (false when the netlink
    // socket could not be opened; checkConnectivity() works either way).
    bool watchesChanges() const { return m_fd >= 0; }

    // Kind of one interface from its /sys/class/net/<name> folder:
    // "wifi", "mobile", "vpn", "ethernet" or "other".
    static QString interfaceKind(const QString &sysfsDir);

private:
    void openSocket();
    void drainSocket();
    void recheck();
    static QStringList currentKinds();

    int m_fd = -1;
    QSocketNotifier *m_notifier = nullptr;
    QTimer m_settle;
    std::optional<QStringList> m_reported;
    std::optional<QStringList> m_current; // the last reading, while no change is reported
};
