import QtQuick
import QtQuick.Templates as T

// Names a popup's own frame: that frame is the dialog a screen reader meets, and
// a plain Popup (a Drawer too) leaves it unnamed.
QtObject {
    required property T.Popup popup
    property string title

    function apply() {
        const frame = popup.contentItem ? popup.contentItem.parent : null
        if (frame)
            frame.Accessible.name = title
    }
    onTitleChanged: apply()
    Component.onCompleted: apply()
}
