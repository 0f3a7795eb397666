import QtQuick

// Scrolls `flickable` to show the item inside it that takes the keyboard focus:
// a Flickable does not follow Tab by itself.
QtObject {
    id: follower
    required property Flickable flickable
    property real margin: 12

    function reveal() {
        const item = flickable.Window.activeFocusItem
        let inside = false
        for (let up = item; up && !inside; up = up.parent)
            inside = up === flickable.contentItem
        if (!inside)
            return
        const top = item.mapToItem(flickable.contentItem, 0, 0).y - margin
        const bottom = item.mapToItem(flickable.contentItem, 0, item.height).y + margin
        const lowest = Math.max(0, flickable.contentHeight - flickable.height)
        if (top < flickable.contentY)
            flickable.contentY = Math.max(0, top)
        else if (bottom > flickable.contentY + flickable.height)
            flickable.contentY = Math.min(lowest, bottom - flickable.height)
    }

    property Connections watch: Connections {
        target: follower.flickable.Window.window
        function onActiveFocusItemChanged() { follower.reveal() }
    }
}
