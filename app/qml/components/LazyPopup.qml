import QtQml
import QtQuick

// A popup made on its first use: the dialogs of a screen and its drawer cost
// nothing when the screen starts. `popup` stays null until `get()` makes it.
QtObject {
    id: lazy
    required property Component component
    required property Item parentItem
    property var popup: null

    function get() {
        if (!popup) {
            popup = component.createObject(parentItem, { parent: parentItem })
            if (!popup)
                console.warn("LazyPopup:", component.errorString())
        }
        return popup
    }
}
