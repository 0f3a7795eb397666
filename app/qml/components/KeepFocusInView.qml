import QtQuick

// Scrolls `flickable` to show the item inside it that takes the keyboard focus,
// across and down: a Flickable (a ListView or GridView too) does not follow Tab
// by itself.
QtObject {
    id: follower
    required property Flickable flickable
    property real margin: 12

    // The new position along one axis: `start` and `end` are the item's edges in
    // content coordinates, `origin` where the content begins.
    function along(position, size, start, end, origin, extent) {
        const lowest = origin
        const highest = Math.max(origin, origin + extent - size)
        if (start - margin < position)
            return Math.max(lowest, start - margin)
        if (end + margin > position + size)
            return Math.min(highest, end + margin - size)
        return position
    }

    function reveal() {
        const item = flickable.Window.activeFocusItem
        let inside = false
        for (let up = item; up && !inside; up = up.parent)
            inside = up === flickable.contentItem
        if (!inside)
            return
        const topLeft = item.mapToItem(flickable.contentItem, 0, 0)
        const bottomRight = item.mapToItem(flickable.contentItem, item.width, item.height)
        const x = along(flickable.contentX, flickable.width, topLeft.x, bottomRight.x,
                        flickable.originX, flickable.contentWidth)
        const y = along(flickable.contentY, flickable.height, topLeft.y, bottomRight.y,
                        flickable.originY, flickable.contentHeight)
        if (flickable.contentWidth > flickable.width && x !== flickable.contentX)
            flickable.contentX = x
        if (flickable.contentHeight > flickable.height && y !== flickable.contentY)
            flickable.contentY = y
    }

    property Connections watch: Connections {
        target: follower.flickable.Window.window
        function onActiveFocusItemChanged() { follower.reveal() }
    }
}
