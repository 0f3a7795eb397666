#pragma once

#include <QDateTime>
#include <QObject>
#include <QCoroTask>
#include <QtQml/qqmlregistration.h>

#include "res_checkout.h"
#include "res_receipt.h"

#include <memory>
#include <optional>

class ResPosScreenState;

// PLACE ORDER, PRINT BILL and the receipt's PRINT on the ordering screen
// (posState.checkout), with the terminal's queue of sales not yet sent.
class ResPosCheckout : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("part of ResPosScreenState")
    Q_PROPERTY(bool receiptPrinting READ receiptPrinting NOTIFY receiptPrintingChanged)
public:
    explicit ResPosCheckout(ResPosScreenState &screen);

    // PLACE ORDER: sends the active order to the server, or queues it when
    // that fails or the screen is offline; either way the order is placed.
    // Pickup and delivery orders ask for a customer first.
    Q_INVOKABLE void place(const QString &paidText);
    // PRINT BILL: the receipt of the active order as an estimate.
    Q_INVOKABLE void printBill(const QString &paidText);
    // The receipt dialog's PRINT: the receipt it was opened with (named by
    // the `receiptId` it got) as a PDF on the system printer. One at a time.
    Q_INVOKABLE void printReceipt(int receiptId);
    bool receiptPrinting() const { return m_receiptPrinting; }
    ResOfflineSales *offlineSales() const { return m_offlineSales.get(); }

signals:
    void receiptPrintingChanged();

private:
    QCoro::Task<void> placeTask(ResCheckoutInput input);
    void openReceipt(const res_receipt::Input &receipt);
    QCoro::Task<void> printReceiptTask(QByteArray pdf, QString jobName);

    ResPosScreenState &m_screen;
    std::unique_ptr<ResOfflineSales> m_offlineSales;
    // The receipt on show, as built for the dialog, for its PRINT.
    struct ShownReceipt {
        int id = 0;
        res_receipt::Input input;
        Json customer;
        QString paymentMethod;
        QDateTime at;
    };
    std::optional<ShownReceipt> m_shownReceipt;
    int m_lastReceiptId = 0;
    bool m_receiptPrinting = false;
};
