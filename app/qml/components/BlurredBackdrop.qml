import QtQuick
import Qt5Compat.GraphicalEffects

// A modal dialog's backdrop: the window's content blurred and darkened.
// `source` is the window's top item, which the overlay is beside rather than
// inside (see topItem()).
Item {
    id: backdrop
    property Item source
    property real deviation: 10
    property color shade: Qt.rgba(0, 0, 0, 0.4)

    // The top item of the window that holds `item`.
    function topItem(item) {
        while (item && item.parent && item.parent.parent)
            item = item.parent
        return item
    }

    ShaderEffectSource {
        id: behind
        anchors.fill: parent
        sourceItem: backdrop.source
        visible: false
    }
    GaussianBlur {
        anchors.fill: parent
        source: behind
        deviation: backdrop.deviation
        radius: Math.ceil(backdrop.deviation * 2)
        samples: radius * 2 + 1
    }
    Rectangle {
        anchors.fill: parent
        color: backdrop.shade
    }
}
