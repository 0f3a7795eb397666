import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Kassora

// A filled text field with a leading icon and a green border while focused.
AppTextField {
    id: field
    property string iconName
    size: 16
    leftPadding: 48
    rightPadding: 16
    topPadding: 16
    bottomPadding: 16
    color: Theme.text
    placeholderTextColor: Theme.subtext
    selectByMouse: true
    Material.accent: Theme.seed

    background: Rectangle {
        parent: field
        anchors.fill: parent
        z: -1
        implicitHeight: 52
        radius: 12
        color: Theme.fieldFill
        border.width: field.input.activeFocus ? 2 : 1
        border.color: field.input.activeFocus ? Theme.seed : Theme.border
    }
    Icon {
        x: 14
        anchors.verticalCenter: parent.verticalCenter
        name: field.iconName
        size: 22
        iconColor: field.input.activeFocus ? Theme.seed : Theme.subtext
    }
}
