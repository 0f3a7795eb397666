import QtQuick
import Kassora

// A ring around the parent control while it has the focus from the keyboard:
// Material's own ripple hardly shows on a filled button.
Rectangle {
    readonly property Item control: parent
    anchors.fill: control && control.background ? control.background : control
    anchors.margins: -3
    radius: 6
    color: "transparent"
    border.width: 2
    border.color: Theme.text
    visible: control !== null && control.visualFocus === true
}
