#pragma once

#include <QCoroTask>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include "common/json.h"
#include "home_screen.h"

// The retail home: Home, POS, Direct-Pay and Cash Out tabs; today's summary
// and recent sales; and the sync that empties the offline queues whenever
// the dashboard starts or the network changes.
class DashboardScreenState : public HomeScreenState
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(QVariantMap summaryCards READ summaryCards NOTIFY changed)
    Q_PROPERTY(QVariantList recentSales READ recentSales NOTIFY changed)
    Q_PROPERTY(QString queueError READ queueError NOTIFY changed)
public:
    explicit DashboardScreenState(QObject *parent = nullptr);
    QString appBarTitle() const override;

    bool loading() const { return m_loading; }
    QVariantMap summaryCards() const;
    QVariantList recentSales() const;
    // Why the offline queue cannot be read; empty while it can. Shown on
    // Home for as long as it lasts, so queued sales are never taken for none.
    QString queueError() const { return m_queueError; }
    const Json &offlineSales() const { return m_offlineSales; }
    const Json &serverSales() const { return m_serverSales; }
    int syncRuns() const { return m_syncRuns; }
    bool syncing() const { return m_syncRunning; }

    Q_INVOKABLE void onItemTapped(int index) override;
    Q_INVOKABLE void fetchDashboardData();
    QCoro::Task<void> startTask();
    QCoro::Task<void> fetchDashboardDataTask();
    void loadOfflineSales();

    // Sends the queued sales, then the queued payments and cash-outs, one at
    // a time, removing each row the server accepted. A call while a run is
    // going on makes exactly one more run after it.
    Q_INVOKABLE void syncOfflineData();
    QCoro::Task<void> syncOfflineDataTask();

    // After the user confirmed the swipe: `rowId` is the row's id text.
    Q_INVOKABLE void deleteSale(const QString &rowId);
    QCoro::Task<void> deleteSaleTask(QString rowId);

    // "hh:mm a" in local time; the "HH:MM" characters of a text that does not parse.
    static QString formatTime(const QString &isoText);

signals:
    void snackBar(const QString &text, const QString &style, int durationMs);
    void syncFinished();

private:
    QCoro::Task<void> runSyncOnce();

    bool m_loading = true;
    Json m_summary = Json::object();
    Json m_serverSales = Json::array();
    Json m_offlineSales = Json::array();
    QString m_queueError;
    bool m_syncRunning = false;
    bool m_syncAgain = false;
    int m_syncRuns = 0;
};
