#pragma once

#include <QCoroTask>
#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include "api_service.h"
#include "common/json.h"

// The retail home's Cash Out tab: the cash the server counts in the drawer
// today, a form to take money out of it, and today's transfers. A transfer
// made without network is queued with the offline payments.
class CashOutScreenState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool submitting READ submitting NOTIFY changed)
    Q_PROPERTY(QString cashText READ cashText NOTIFY changed)
    Q_PROPERTY(QVariantList logs READ logsForView NOTIFY changed)
    Q_PROPERTY(QString amountText READ amountText WRITE setAmountText NOTIFY changed)
    Q_PROPERTY(QString remarksText READ remarksText WRITE setRemarksText NOTIFY changed)
public:
    explicit CashOutScreenState(QObject *parent = nullptr);
    ~CashOutScreenState() override;

    bool loading() const { return m_loading; }
    bool submitting() const { return m_submitting; }
    const Json &stats() const { return m_stats; }
    const Json &logs() const { return m_logs; }
    // The drawer's cash; a value that is not a number counts as 0.
    double availableCash() const;
    // "₹" and the drawer's cash with two decimals.
    QString cashText() const;
    // remarks, timeText, amountText ("- ₹" and two decimals) per transfer.
    QVariantList logsForView() const;
    QString amountText() const { return m_amountText; }
    void setAmountText(const QString &text);
    QString remarksText() const { return m_remarksText; }
    void setRemarksText(const QString &text);

    // On creation, on pull-to-refresh and after each transfer the server took.
    Q_INVOKABLE void fetchStats();
    QCoro::Task<void> fetchStatsTask();
    Q_INVOKABLE void submitCashOut();
    QCoro::Task<void> submitCashOutTask();

    // "hh:mm a" in local time; empty for absent, empty or unparseable text.
    static QString formatTime(const QString &isoText);

signals:
    void changed();
    void snackBar(const QString &text, const QString &style, int durationMs);

private:
    static Json defaultStats();

    ApiService m_api;
    bool m_loading = true;
    bool m_submitting = false;
    Json m_stats = defaultStats();
    Json m_logs = Json::array();
    QString m_amountText;
    QString m_remarksText;
};
