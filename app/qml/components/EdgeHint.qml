import QtQuick
import Kassora

// A sideways row's edge that fades out, with an arrow, while more of the row lies
// beyond it: a cut-off pill then reads as "scroll for more". Drawn over the row,
// so it is a child of the Flickable itself, not of its content.
Rectangle {
    id: hint
    required property Flickable flickable
    // The right-hand edge; else the left.
    property bool atEnd: true
    readonly property bool more: atEnd
        ? flickable.contentX + flickable.width < flickable.originX + flickable.contentWidth - 1
        : flickable.contentX > flickable.originX + 1
    visible: more
    width: 36
    height: flickable.height
    x: atEnd ? flickable.width - width : 0
    z: 2
    gradient: Gradient {
        orientation: Gradient.Horizontal
        GradientStop { position: 0; color: hint.atEnd ? Qt.rgba(Theme.background.r, Theme.background.g, Theme.background.b, 0) : Theme.background }
        GradientStop { position: 1; color: hint.atEnd ? Theme.background : Qt.rgba(Theme.background.r, Theme.background.g, Theme.background.b, 0) }
    }
    Icon {
        anchors.verticalCenter: parent.verticalCenter
        anchors.right: hint.atEnd ? parent.right : undefined
        anchors.left: hint.atEnd ? undefined : parent.left
        name: hint.atEnd ? "chevron_right" : "chevron_left"
        size: 20
        iconColor: Theme.subtext
    }
}
