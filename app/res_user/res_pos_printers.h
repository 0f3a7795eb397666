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
    // [{name, address, printerKey, asImage, paperText}]
    Q_PROPERTY(QVariantList list READ list NOTIFY listChanged)
public:
    ResPosPrinters();

    QVariantList list() const;
    const Json &records() const { return m_printers; }
    // Add Printer appends one (name and address needed); false when it cannot.
    // `asImage`: its tickets go as an image `paperMm` wide (80 or 58).
    Q_INVOKABLE bool add(const QString &name, const QString &ip, const QString &port, bool asImage = false,
                         int paperMm = 80);
    // Printer Settings' switch on the one shown, named as for remove().
    Q_INVOKABLE void setPrintAsImage(int index, const QString &printerKey, bool asImage);
    // Why Add Printer cannot save these texts; "" when it can.
    Q_INVOKABLE QString inputError(const QString &name, const QString &ip, const QString &port) const;
    // Removes the one shown, named by its position and checked against its content.
    Q_INVOKABLE void remove(int index, const QString &printerKey);

signals:
    void listChanged();

private:
    void store();
    // The record shown at `index` with `printerKey`, found again when the list moved; -1 when gone.
    int indexOf(int index, const QString &printerKey) const;

    Json m_printers = Json::array();
};
