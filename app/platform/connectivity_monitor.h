#pragma once

#include <QObject>
#include <QStringList>

// Which kinds of network connection the terminal has right now.
// Kinds: "ethernet", "wifi", "mobile", "vpn", "other"; exactly {"none"} when offline.
class ConnectivityMonitor : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~ConnectivityMonitor() override = default;

    virtual QStringList checkConnectivity() = 0;

    static bool isOffline(const QStringList &kinds)
    {
        return kinds.isEmpty() || (kinds.size() == 1 && kinds.first() == QLatin1String("none"));
    }

signals:
    // Emitted with the new kinds whenever the set of connections may have changed.
    void connectivityChanged(const QStringList &kinds);
};

// Driven by tests.
class FakeConnectivityMonitor : public ConnectivityMonitor
{
    Q_OBJECT
public:
    explicit FakeConnectivityMonitor(QStringList kinds = {QStringLiteral("ethernet")}, QObject *parent = nullptr)
        : ConnectivityMonitor(parent)
        , m_kinds(std::move(kinds))
    {
    }

    QStringList checkConnectivity() override { return m_kinds; }

    void setKinds(const QStringList &kinds)
    {
        m_kinds = kinds;
        emit connectivityChanged(m_kinds);
    }

private:
    QStringList m_kinds;
};
