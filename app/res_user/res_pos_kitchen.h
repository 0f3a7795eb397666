#pragma once

#include <QObject>
#include <QTimer>
#include <QCoroTask>
#include <QtQml/qqmlregistration.h>

#include "common/json.h"

#include <optional>

class ResPosScreenState;

// PRINT KOT on the ordering screen (posState.kitchen): checks there is
// something new for the kitchen, builds the ticket and asks for a printer;
// sendTo() sends that same ticket to the printer chosen from the list offered
// with it. While one ticket is on its way, another is not started, so no
// dish is printed twice.
class ResPosKitchen : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("part of ResPosScreenState")
    Q_PROPERTY(bool sending READ sending NOTIFY sendingChanged)
    // The check mark shown for 1.5 s once a ticket went out.
    Q_PROPERTY(bool showOverlay READ showOverlay NOTIFY showOverlayChanged)
public:
    explicit ResPosKitchen(ResPosScreenState &screen);

    bool sending() const { return m_sending; }
    bool showOverlay() const { return m_showOverlay; }
    void setShowOverlay(bool shown);

    Q_INVOKABLE void printKot();
    Q_INVOKABLE void sendTo(int printerIndex);

signals:
    void sendingChanged();
    void showOverlayChanged();

private:
    // The ticket built on PRINT KOT, with what it holds and the printers offered.
    struct PendingTicket {
        QString slot;
        QString text;
        Json lines;     // the new dishes, as they were
        Json cancelled; // the cancellations, as they were
        Json items;
        Json printers;
    };
    QCoro::Task<void> sendTask(Json printer);

    ResPosScreenState &m_screen;
    std::optional<PendingTicket> m_pending;
    bool m_sending = false;
    bool m_showOverlay = false;
    QTimer m_overlayTimer;
};
