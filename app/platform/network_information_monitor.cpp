/*
 * Maps the one reachability and transport medium that Qt reports for the machine to a list holding
 * a single kind. Both change signals lead to report(), which reads the state again and emits only
 * when the kind differs from m_reported.
 */
#include "network_information_monitor.h"

NetworkInformationConnectivityMonitor::NetworkInformationConnectivityMonitor(QObject *parent)
    : ConnectivityMonitor(parent)
{
    // The second attempt asks for reachability alone, the least this class needs to tell online
    // from offline.
    if (!QNetworkInformation::loadDefaultBackend())
        QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability);
    if (QNetworkInformation *info = QNetworkInformation::instance()) {
        connect(info, &QNetworkInformation::reachabilityChanged, this, &NetworkInformationConnectivityMonitor::report);
        connect(info, &QNetworkInformation::transportMediumChanged, this,
                &NetworkInformationConnectivityMonitor::report);
    }
    // Sets the baseline without a signal, so the first report() emits only for a real change.
    m_reported = checkConnectivity();
}

QStringList NetworkInformationConnectivityMonitor::checkConnectivity()
{
    const QNetworkInformation *info = QNetworkInformation::instance();
    if (!info)
        return {QStringLiteral("other")};
    return kindsOf(info->reachability(), info->transportMedium());
}

QStringList NetworkInformationConnectivityMonitor::kindsOf(QNetworkInformation::Reachability reachability,
                                                           QNetworkInformation::TransportMedium medium)
{
    using Reachability = QNetworkInformation::Reachability;
    using Medium = QNetworkInformation::TransportMedium;
    // A local network is enough: the back office may be on it.
    if (reachability == Reachability::Disconnected)
        return {QStringLiteral("none")};
    // An unknown reachability gets here too and counts as online.
    switch (medium) {
    case Medium::Ethernet:
        return {QStringLiteral("ethernet")};
    case Medium::WiFi:
        return {QStringLiteral("wifi")};
    case Medium::Cellular:
        return {QStringLiteral("mobile")};
    // Covers an unknown medium and those without a kind of their own, such as Bluetooth.
    default:
        return {QStringLiteral("other")};
    }
}

void NetworkInformationConnectivityMonitor::report()
{
    const QStringList kinds = checkConnectivity();
    if (kinds == m_reported)
        return;
    m_reported = kinds;
    emit connectivityChanged(kinds);
}
