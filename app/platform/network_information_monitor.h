#pragma once

#include "connectivity_monitor.h"

#include <QNetworkInformation>

// The monitor of the systems without rtnetlink (macOS, Windows): Qt's
// network information backend, which reports one reachability and one
// transport medium for the whole machine. Without a backend nothing can be
// told, and the terminal counts as online (kind "other"): a sync that fails
// keeps its rows, whereas one that never starts would hold every queued sale.
class NetworkInformationConnectivityMonitor : public ConnectivityMonitor
{
    Q_OBJECT
public:
    explicit NetworkInformationConnectivityMonitor(QObject *parent = nullptr);

    QStringList checkConnectivity() override;

    // The kinds for what the backend reports.
    static QStringList kindsOf(QNetworkInformation::Reachability reachability,
                               QNetworkInformation::TransportMedium medium);

private:
    void report();

    QStringList m_reported;
};
