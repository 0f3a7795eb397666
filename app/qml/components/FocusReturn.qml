import QtQuick
import QtQuick.Templates as T

// Gives the keyboard focus back to where it was when `popup` opened, once it has
// closed and the focus has gone nowhere else (a dialog that follows keeps it).
QtObject {
    id: helper
    required property T.Popup popup
    property Item previous: null
    property bool previousShowedFocus: false

    function remember() {
        const window = popup.parent ? popup.parent.Window : null
        previous = window ? window.activeFocusItem : null
        previousShowedFocus = previous !== null && previous.visualFocus === true
    }

    function giveBack() {
        const window = popup.parent ? popup.parent.Window : null
        const now = window ? window.activeFocusItem : null
        if (window && previous && previous.visible && (!now || now === window.contentItem))
            previous.forceActiveFocus(previousShowedFocus ? Qt.TabFocusReason : Qt.OtherFocusReason)
        previous = null
    }

    // A Connections object of its own: it lets go of the popup when this goes.
    property Connections watch: Connections {
        target: helper.popup
        function onAboutToShow() { helper.remember() }
        function onClosed() { helper.giveBack() }
    }
}
