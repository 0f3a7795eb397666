import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Kassora

// A new customer from checkout; the state closes it once the customer is saved.
Popup {
    id: dialog
    readonly property DialogTitle dialogTitle: DialogTitle { popup: dialog; title: qsTr("NEW CUSTOMER") }
    objectName: "newCustomerDialogPopup"
    readonly property FocusReturn focusReturn: FocusReturn { popup: dialog }

    property PosScreenState screenState
    readonly property bool saving: screenState ? screenState.savingCustomer : false

    function save() {
        screenState.saveNewCustomer(nameField.text, mobileField.text)
    }

    parent: Overlay.overlay
    // A popup sits in the window's overlay, outside the screens: it takes the theme itself.
    Material.theme: Theme.dark ? Material.Dark : Material.Light
    Material.accent: Theme.seed
    // The screen behind darkens in both themes.
    Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.5) }
    anchors.centerIn: parent
    width: parent ? (parent.width <= Theme.compactWidth ? parent.width : 400) : 400
    modal: true
    focus: true
    // Not closed by a tap outside; Esc only while nothing is being saved.
    closePolicy: saving ? Popup.NoAutoClose : Popup.CloseOnEscape
    padding: 24
    onAboutToShow: {
        nameField.text = ""
        mobileField.text = ""
        nameField.focus = true
    }

    background: Rectangle { radius: 16; color: Theme.card }

    contentItem: ColumnLayout {
        objectName: "newCustomerDialog"
        spacing: 14

        AppText { text: qsTr("NEW CUSTOMER"); size: 20; font.weight: Font.Black; font.letterSpacing: Theme.tracking(1) }

        AppText { text: qsTr("Customer Name"); size: 12; font.bold: true; color: Theme.subtext }
        AppTextField {
            id: nameField
            objectName: "newCustomerName"
            Accessible.name: qsTr("Customer Name")
            focus: true
            Layout.fillWidth: true
            size: 16
            color: Theme.text
            selectByMouse: true
            Material.accent: Theme.seed
            KeyNavigation.tab: mobileField
            onAccepted: mobileField.forceActiveFocus()
        }
        AppText { text: qsTr("Mobile Number"); size: 12; font.bold: true; color: Theme.subtext }
        AppTextField {
            id: mobileField
            objectName: "newCustomerMobile"
            Accessible.name: qsTr("Mobile Number")
            Layout.fillWidth: true
            inputMethodHints: Qt.ImhDialableCharactersOnly
            size: 16
            color: Theme.text
            selectByMouse: true
            Material.accent: Theme.seed
            onAccepted: if (!dialog.saving) dialog.save()
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.topMargin: 8
            spacing: 12
            Item { Layout.fillWidth: true }
            Button {
                Accessible.onPressAction: clicked()
                objectName: "cancelCustomerButton"
                flat: true
                enabled: !dialog.saving
                Accessible.name: qsTr("CANCEL")
                onClicked: dialog.close()
                Keys.onReturnPressed: clicked()
                Keys.onEnterPressed: clicked()
                FocusRing {}
                contentItem: AppText {
                    text: qsTr("CANCEL")
                    size: 14
                    font.bold: true
                    color: Theme.subtext
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
            }
            Button {
                Accessible.onPressAction: clicked()
                objectName: "saveCustomerButton"
                highlighted: true
                enabled: !dialog.saving
                Material.accent: Theme.seed
                Layout.preferredWidth: 110
                Accessible.name: qsTr("SAVE")
                onClicked: dialog.save()
                Keys.onReturnPressed: clicked()
                Keys.onEnterPressed: clicked()
                FocusRing {}
                contentItem: Item {
                    implicitHeight: 24
                    AppText {
                        anchors.centerIn: parent
                        visible: !dialog.saving
                        text: qsTr("SAVE")
                        size: 14
                        font.bold: true
                        color: "white"
                    }
                    BusyIndicator {
                        objectName: "savingCustomerProgress"
                        anchors.centerIn: parent
                        width: 22
                        height: 22
                        visible: dialog.saving
                        running: visible
                        Material.accent: "white"
                    }
                }
            }
        }
    }
}
