#pragma once

#include <QCoroTask>
#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include "common/json.h"

#include <QDateTime>

#include <functional>
#include <optional>

// The restaurant's sales of the day as the server reports them: totals,
// order-type chips, the list, a sale's receipt preview, reprint and the
// guarded delete. Nothing is kept on the terminal; every opening reloads.
// Sales are named by their server `id`; the position they were shown at is
// only where an undo puts them back.
class ResSalesHistoryState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(QString filter READ filter NOTIFY changed)
    Q_PROPERTY(QString totalText READ totalText NOTIFY changed)
    Q_PROPERTY(QVariantList boxes READ boxes NOTIFY changed)
    Q_PROPERTY(QVariantList chips READ chips NOTIFY changed)
    Q_PROPERTY(QVariantList sales READ salesForView NOTIFY changed)
    Q_PROPERTY(bool verifying READ verifying NOTIFY changed)
    Q_PROPERTY(bool reprinting READ reprinting NOTIFY changed)
public:
    explicit ResSalesHistoryState(QObject *parent = nullptr);
    ~ResSalesHistoryState() override;

    bool loading() const { return m_loading; }
    QString filter() const { return m_filter; }
    // "₹" + total_sales as the server wrote it ("0.00" when absent).
    QString totalText() const;
    // CASH / UPI / CARD: [{label, amountText}], whole rupees.
    QVariantList boxes() const;
    // All / Dine-In / Delivery / Pickup with the server's counts: [{name, label, selected}].
    QVariantList chips() const;
    // The shown sales as cards: [{saleId, orderType, tableText, amountText, detailText, methodText, methodColor}].
    QVariantList salesForView() const;
    bool verifying() const { return m_verifying; }
    bool reprinting() const { return m_reprinting; }

    Q_INVOKABLE void fetchHistory();
    Q_INVOKABLE void applyFilter(const QString &filter);
    // The details dialog of the sale shown at `index` with `saleId`:
    // {saleId, index, invoiceText, amountText, methodText, methodColor, preview}; empty when gone.
    Q_INVOKABLE QVariantMap saleDetails(int index, qint64 saleId) const;
    // REPRINT: the sale's reprint PDF on the remembered system printer (3 s),
    // else on one picked (5 s).
    Q_INVOKABLE void reprint(qint64 saleId);
    // PRINT DAY SUMMARY: the day's figures as loaded, printed like a reprint.
    Q_INVOKABLE void printDaySummary();
    // The clock the summary is dated by (none: the wall clock); tests set their own.
    static void setClock(std::function<QDateTime()> now);
    // DELETE confirmed: asks for the passcode when the business has one,
    // else deletes at once.
    Q_INVOKABLE void confirmDelete(qint64 saleId, int index);
    Q_INVOKABLE void verifyAndDelete(qint64 saleId, int index, const QString &passcode);
    Q_INVOKABLE void deleteSale(qint64 saleId, int index);

    // "Delivery", "Pickup" or "Dine-In" from a sale's table name.
    static QString orderTypeOf(const QString &tableName);
    Q_INVOKABLE static QString paymentColor(const QString &method);
    const Json &allSales() const { return m_all; }
    const Json &shownSales() const { return m_shown; }
    bool hasPasscode() const;

signals:
    void changed();
    void snackBar(const QString &text, const QString &style, int durationMs);
    void showPasscodeDialog(qint64 saleId, int index);
    void closePasscodeDialog();

private:
    QCoro::Task<void> fetchTask();
    QCoro::Task<void> reprintTask(QByteArray pdf, QString jobName);
    QCoro::Task<void> verifyTask(qint64 saleId, int index, QString passcode);
    QCoro::Task<void> deleteTask(qint64 saleId, int index);
    std::optional<Json> saleById(qint64 saleId) const;

    bool m_loading = true;
    Json m_aggregates = Json::object();
    Json m_all = Json::array();
    Json m_shown = Json::array();
    QString m_filter = QStringLiteral("All");
    bool m_verifying = false;
    bool m_reprinting = false;
    quint64 m_fetchSerial = 0;
};
