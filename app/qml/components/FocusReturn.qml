import QtQuick
import QtQuick.Templates as T
import Kassora

// Gives the keyboard focus back to where it was when `popup` opened, once it has
// closed and the focus has gone nowhere else (a dialog that follows keeps it).
QtObject {
    id: helper
    required property T.Popup popup
    property Item previous: null
    property bool previousShowedFocus: false
    // Where the focus goes when the control that opened the popup is gone
    // (it sat in a dialog that has closed meanwhile).
    property Item fallback: null

    function remember() {
        const window = popup.parent ? popup.parent.Window : null
        const focused = window ? window.activeFocusItem : null
        // The window itself holding it means nothing had it (the opener's dialog closed first).
        previous = focused === (window ? window.contentItem : null) ? null : focused
        previousShowedFocus = previous !== null && previous.visualFocus === true
    }

    function giveBack() {
        const window = popup.parent ? popup.parent.Window : null
        const now = window ? window.activeFocusItem : null
        const target = previous && previous.visible ? previous : fallback && fallback.visible ? fallback : null
        if (window && target && (!now || now === window.contentItem || !now.visible))
            target.forceActiveFocus(previousShowedFocus ? Qt.TabFocusReason : Qt.OtherFocusReason)
        previous = null
    }

    // A Connections object of its own: it lets go of the popup when this goes.
    property Connections watch: Connections {
        target: helper.popup
        function onAboutToShow() {
            helper.remember()
            if (helper.popup.modal)
                Modals.add(helper.popup)
        }
        // The screen is enabled again before the focus goes back to it.
        function onClosed() {
            Modals.remove(helper.popup)
            helper.giveBack()
        }
    }
    Component.onDestruction: Modals.remove(popup)
}
