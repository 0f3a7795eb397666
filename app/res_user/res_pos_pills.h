#pragma once

#include <QObject>
#include <QSet>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

class ResPosScreenState;

// The slot pills of the ordering screen (posState.pills): the open pickup
// and delivery orders, the tables, which one is active and which are booked;
// choosing, opening and swapping slots.
class ResPosPills : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("part of ResPosScreenState")
    Q_PROPERTY(QString active READ active NOTIFY activeChanged)
    Q_PROPERTY(QStringList orderPills READ orderPills NOTIFY pillsChanged)
    Q_PROPERTY(QStringList tablePills READ tablePills NOTIFY pillsChanged)
    // Goes up whenever a slot becomes booked or free: bindings on booked() follow it.
    Q_PROPERTY(int revision READ revision NOTIFY revisionChanged)
public:
    explicit ResPosPills(ResPosScreenState &screen);

    QString active() const { return m_active; }
    // Delivery / Pickup keys that are not table names, and the bills split off
    // a table ("T4 split 1") while they hold dishes, in plain text order.
    QStringList orderPills() const { return m_orderPills; }
    // One per table record, in server order ("Table" when it has no name).
    QStringList tablePills() const { return m_tablePills; }
    int revision() const { return m_revision; }
    Q_INVOKABLE bool booked(const QString &key) const;

    // Selects a slot (clears the chosen customer; nothing is sent).
    Q_INVOKABLE void select(const QString &key);
    // "Delivery" / "Pickup": a new order under the lowest free number, made active.
    Q_INVOKABLE void create(const QString &kind);
    // Where the active order can move, and moving it there (the target becomes
    // the active slot; customer, discount and payment stay).
    Q_INVOKABLE QStringList swapCandidates() const;
    Q_INVOKABLE void swapTo(const QString &target);

    // The screen's side: the active slot set by a rule (load, checkout, a
    // placed order gone), and a change of the carts or the tables.
    void setActive(const QString &key);
    void cartsChanged();

signals:
    void activeChanged();
    void pillsChanged();
    void revisionChanged();

private:
    ResPosScreenState &m_screen;
    QString m_active;
    QStringList m_orderPills;
    QStringList m_tablePills;
    int m_revision = 0;
    QSet<QString> m_booked; // the slots that were booked when the pills last redrew

};
