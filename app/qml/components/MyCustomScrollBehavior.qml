import QtQuick

// A horizontal row that can be dragged sideways with the mouse as well as by
// touch, and scrolled with a wheel.
ListView {
    readonly property KeepFocusInView keepFocusInView: KeepFocusInView { flickable: row }
    id: row
    orientation: ListView.Horizontal
    interactive: true
    clip: true
    boundsBehavior: Flickable.StopAtBounds
    flickableDirection: Flickable.HorizontalFlick
    pressDelay: 0
    // Faded edges with an arrow where more of the row lies beyond them.
    EdgeHint { parent: row; flickable: row; atEnd: false }
    EdgeHint { parent: row; flickable: row; atEnd: true }

    WheelHandler {
        acceptedDevices: PointerDevice.Mouse | PointerDevice.TouchPad
        onWheel: (event) => {
            const delta = event.angleDelta.y !== 0 ? event.angleDelta.y : event.angleDelta.x
            row.contentX = Math.max(row.originX,
                Math.min(row.contentX - delta, row.originX + row.contentWidth - row.width))
        }
    }
}
