#include "accessible_shield.h"

#include <QAccessible>
#include <QQmlContext>
#include <QQmlProperty>
#include <QQuickItem>

namespace {

// The item's Accessible.ignored, reached by name: the attached type is not public API.
QQmlProperty ignoredOf(QQuickItem *item)
{
    return QQmlProperty(item, QStringLiteral("Accessible.ignored"), qmlContext(item));
}

void hideUnder(QQuickItem *item, QList<QPointer<QQuickItem>> &hidden)
{
    if (QAccessible::queryAccessibleInterface(item)) {
        QQmlProperty ignored = ignoredOf(item);
        if (ignored.isValid() && !ignored.read().toBool() && ignored.write(true))
            hidden.append(item);
    }
    const QList<QQuickItem *> children = item->childItems();
    for (QQuickItem *child : children)
        hideUnder(child, hidden);
}

} // namespace

void AccessibleShield::cover(QQuickItem *root, bool covered)
{
    if (!covered) {
        const QList<QPointer<QQuickItem>> hidden = std::exchange(m_hidden, {});
        for (const QPointer<QQuickItem> &item : hidden) {
            // A delegate its view released meanwhile (a slot that went while the
            // dialog was open) may still exist with its context gone: skipped.
            QQmlContext *context = item ? qmlContext(item) : nullptr;
            if (item && context && context->isValid() && item->parentItem())
                ignoredOf(item).write(false);
        }
        return;
    }
    // Only items with an accessible part are touched, and none is made.
    if (root && m_hidden.isEmpty())
        hideUnder(root, m_hidden);
}
