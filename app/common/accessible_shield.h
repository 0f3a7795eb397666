#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

// Takes a screen out of the accessibility tree while a modal popup covers it, and
// puts it back after: a screen reader then offers only what can be reached. Only
// items already in the tree are touched, so nothing new appears in it afterwards.
class AccessibleShield : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    explicit AccessibleShield(QObject *parent = nullptr) : QObject(parent) {}

    // `covered` true hides every accessible item under `root` (root included);
    // false shows again those this hid.
    Q_INVOKABLE void cover(QQuickItem *root, bool covered);

private:
    QList<QPointer<QQuickItem>> m_hidden;
};
