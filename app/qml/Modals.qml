pragma Singleton
import QtQuick

// The modal popups open now. While any is, the screen behind is disabled, so a
// screen reader does not offer what a tap cannot reach.
QtObject {
    property var open: []
    readonly property bool any: open.length > 0

    function add(popup) {
        if (open.indexOf(popup) < 0)
            open = open.filter(p => p).concat([popup])
    }
    function remove(popup) {
        open = open.filter(p => p && p !== popup)
    }
}
