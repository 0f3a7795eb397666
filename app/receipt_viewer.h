#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include "common/sale_receipt.h"

// The receipt viewer of the retail home: one recent-sale record shown as a
// receipt, reprinted through the print dialog or shared as a PDF file.
class SaleReceiptState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // The recent-sale record as JSON text (a row's `record`).
    Q_PROPERTY(QString record READ record WRITE setRecord NOTIFY changed)
    Q_PROPERTY(QString invoiceNumber READ invoiceNumber NOTIFY changed)
    Q_PROPERTY(bool offline READ offline NOTIFY changed)
    Q_PROPERTY(QString timeText READ timeText NOTIFY changed)
    Q_PROPERTY(QString customerName READ customerName NOTIFY changed)
    // Each {text: "Rice x 2.5 (L - Kg)", amountText: "₹50.00"}.
    Q_PROPERTY(QVariantList lines READ lines NOTIFY changed)
    Q_PROPERTY(QString discountText READ discountText NOTIFY changed)
    Q_PROPERTY(QString totalText READ totalText NOTIFY changed)
public:
    explicit SaleReceiptState(QObject *parent = nullptr);

    QString record() const { return m_record; }
    void setRecord(const QString &recordJson);

    const SaleReceipt &receipt() const { return m_receipt; }
    bool readable() const { return m_readable; }
    QString invoiceNumber() const { return m_receipt.invoiceNumber; }
    bool offline() const { return m_receipt.offline; }
    QString timeText() const { return m_receipt.timeText; }
    QString customerName() const { return m_receipt.customerName; }
    QVariantList lines() const;
    QString discountText() const { return QStringLiteral("- ₹") + m_receipt.discountText; }
    QString totalText() const { return QStringLiteral("₹") + m_receipt.totalText; }

    // Opens the print dialog for the receipt PDF; the viewer stays open.
    Q_INVOKABLE void reprint();
    QCoro::Task<void> reprintTask();
    // Offers the receipt PDF as "Receipt_<invoice>.pdf".
    Q_INVOKABLE void share();
    QCoro::Task<void> shareTask();

signals:
    void changed();
    void snackBar(const QString &text, const QString &style, int durationMs);

private:
    QString m_record;
    bool m_readable = false;
    SaleReceipt m_receipt;
};
