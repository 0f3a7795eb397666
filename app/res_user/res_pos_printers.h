#pragma once

#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include "common/json.h"

// Printer Settings on the ordering screen (posState.printers): the network
// printers kitchen tickets can go to, as stored under `printers_list`.
class ResPosPrinters : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("part of ResPosScreenState")
    // [{name, address, printerKey}]
    Q_PROPERTY(QVariantList list READ list NOTIFY listChanged)
public:
    ResPosPrinters();

    QVariantList list() const;
    const Json &records() const { return m_printers; }
    // Add Printer appends one (name and address needed); false when it cannot.
    Q_INVOKABLE bool add(const QString &name, const QString &ip, const QString &port);
    // Why Add Printer cannot save these texts; "" when it can.
    Q_INVOKABLE QString inputError(const QString &name, const QString &ip, const QString &port) const;
    // Removes the one shown, named by its position and checked against its content.
    Q_INVOKABLE void remove(int index, const QString &printerKey);

signals:
    void listChanged();

private:
    void store();

    Json m_printers = Json::array();
};
