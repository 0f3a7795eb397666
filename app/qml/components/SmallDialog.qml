import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Kassora

// A titled dialog over the screen; its children go in a column.
Popup {
    id: small
    readonly property DialogTitle dialogTitle: DialogTitle { popup: small; title: small.title }
    // The focus goes back to what opened it.
    readonly property FocusReturn focusReturn: FocusReturn { popup: small }
    property string title
    property string titleIcon
    readonly property color red: "#E53935"
    property color titleColor: red
    default property alias content: column.data
    parent: Overlay.overlay
    Material.theme: Theme.dark ? Material.Dark : Material.Light
    Material.accent: red
    Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.5) }
    anchors.centerIn: parent
    width: parent && parent.width <= Theme.compactWidth ? parent.width - 24 : Math.max(350, implicitWidth)
    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    padding: 20
    background: Rectangle { radius: 16; color: Theme.card }
    contentItem: ColumnLayout {
        id: column
        spacing: 10
        RowLayout {
            spacing: 8
            Icon { visible: small.titleIcon !== ""; name: small.titleIcon; size: 24; iconColor: small.titleColor }
            AppText { objectName: "dialogTitle"; text: small.title; size: 18; font.bold: true; color: small.titleColor }
        }
    }
}
