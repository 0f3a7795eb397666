#pragma once

#include <QQuickItem>
#include <QString>

namespace bench {

// The first item named `name` that is shown, searching shown subtrees only.
inline QQuickItem *findShown(QQuickItem *root, const QString &name)
{
    if (!root || !root->isVisible())
        return nullptr;
    if (root->objectName() == name)
        return root;
    const auto children = root->childItems();
    for (QQuickItem *child : children)
        if (QQuickItem *found = findShown(child, name))
            return found;
    return nullptr;
}

} // namespace bench
