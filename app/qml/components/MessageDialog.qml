import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Kassora

// Errors stay until closed; successes close themselves after 1.5 s.
Popup {
    id: messageDialog
    // The focus goes back to what opened it.
    readonly property FocusReturn focusReturn: FocusReturn { popup: messageDialog }
    readonly property DialogTitle dialogTitle: DialogTitle {
        popup: messageDialog
        title: messageDialog.success ? qsTr("Printed Successfully") : qsTr("Error")
    }
    readonly property color red: "#E53935"
    objectName: "messagePopup"
    property string message
    property bool success: false
    function show(text, isSuccess) {
        message = text
        success = isSuccess
        open()
        if (isSuccess)
            messageTimer.restart()
    }
    parent: Overlay.overlay
    Material.theme: Theme.dark ? Material.Dark : Material.Light
    Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.5) }
    anchors.centerIn: parent
    width: parent && parent.width <= Theme.compactWidth ? parent.width - 24 : 360
    modal: true
    focus: true
    closePolicy: success ? Popup.NoAutoClose : Popup.CloseOnEscape | Popup.CloseOnPressOutside
    padding: 24
    background: Rectangle { radius: 20; color: Theme.card }
    contentItem: ColumnLayout {
        spacing: 10
        Accessible.role: Accessible.AlertMessage
        Accessible.name: (messageDialog.success ? qsTr("Printed Successfully") : qsTr("Error")) + ". " + messageDialog.message
        Icon {
            Layout.alignment: Qt.AlignHCenter
            name: messageDialog.success ? "check_circle" : "error"
            size: 80
            iconColor: messageDialog.success ? Theme.success : Theme.redAccent
        }
        AppText {
            Layout.alignment: Qt.AlignHCenter
            text: messageDialog.success ? qsTr("Printed Successfully") : qsTr("Error")
            size: 22
            font.bold: true
            color: messageDialog.success ? Theme.success : Theme.text
        }
        AppText {
            objectName: "messageText"
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            text: messageDialog.message
            size: 15
            color: Theme.subtext
            wrapMode: Text.Wrap
        }
        Button {
            Accessible.onPressAction: clicked()
            objectName: "messageOk"
            Keys.onReturnPressed: clicked()
            Keys.onEnterPressed: clicked()
            visible: !messageDialog.success
            Layout.fillWidth: true
            text: qsTr("CLOSE")
            Accessible.name: text
            highlighted: true
            Material.accent: messageDialog.red
            font.bold: true
            onClicked: messageDialog.close()
        }
    }
    Timer { id: messageTimer; interval: 1500; onTriggered: messageDialog.close() }
}
