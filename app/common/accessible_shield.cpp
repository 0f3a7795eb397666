#include "accessible_shield.h"

#include <QAccessible>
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
        for (const QPointer<QQuickItem> &item : hidden)
            if (item)
                ignoredOf(item).write(false);
        return;
    }
    // Without assistive technology no item has an accessible part, and none is made.
    if (root && m_hidden.isEmpty())
        hideUnder(root, m_hidden);
}
