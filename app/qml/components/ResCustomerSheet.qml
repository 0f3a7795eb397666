import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Kassora

// "Select Customer": a pickup or delivery order needs one before checkout.
Popup {
    id: customerSheet
    readonly property DialogTitle dialogTitle: DialogTitle { popup: customerSheet; title: qsTr("Select Customer") }
    // The focus goes back to what opened it.
    readonly property FocusReturn focusReturn: FocusReturn { popup: customerSheet }
    required property var screenState // ResPosScreenState
    readonly property color red: "#E53935"
    objectName: "customerSheetPopup"
    property bool creating: false
    property var shown: []
    function openSheet() {
        creating = false
        customerSearch.text = ""
        shown = customerSheet.screenState.cart.searchCustomers("")
        open()
        customerSearch.forceActiveFocus()
    }
    parent: Overlay.overlay
    Material.theme: Theme.dark ? Material.Dark : Material.Light
    Material.accent: customerSheet.red
    Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.5) }
    x: parent ? (parent.width - width) / 2 : 0
    y: parent ? parent.height - height : 0
    width: parent ? Math.min(parent.width, 600) : 600
    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    padding: 20
    background: Rectangle { radius: 16; color: Theme.card }
    contentItem: ColumnLayout {
        objectName: "customerSheet"
        spacing: 10
        AppText { text: qsTr("Select Customer"); size: 18; font.bold: true; color: customerSheet.red }
        ColumnLayout {
            visible: !customerSheet.creating
            Layout.fillWidth: true
            AppTextField {
                id: customerSearch
                objectName: "customerSearch"
                Layout.fillWidth: true
                placeholderText: qsTr("Search Mobile/Name")
                Accessible.name: qsTr("Search Mobile/Name")
                size: 15
                color: Theme.text
                onTextEdited: customerSheet.shown = customerSheet.screenState.cart.searchCustomers(text)
            }
            ListView {
                id: customerList
                readonly property KeepFocusInView keepFocusInView: KeepFocusInView { flickable: customerList }
                objectName: "customerList"
                Layout.fillWidth: true
                Layout.preferredHeight: 200
                clip: true
                model: customerSheet.shown
                delegate: ItemDelegate {
                    Accessible.onPressAction: clicked()
                    required property var modelData
                    objectName: "customer_" + modelData.name
                    focusPolicy: Qt.TabFocus
                    Keys.onReturnPressed: clicked()
                    Keys.onEnterPressed: clicked()
                    width: ListView.view.width
                    Accessible.name: modelData.name + ", " + modelData.mobile
                    onClicked: customerSheet.screenState.cart.chooseCustomer(modelData.key)
                    contentItem: RowLayout {
                        spacing: 12
                        Icon { name: "person"; size: 22; iconColor: Theme.subtext }
                        AppText { text: parent.parent.modelData.name; size: 15; font.bold: true }
                        AppText { text: parent.parent.modelData.mobile; size: 13; color: Theme.subtext }
                        Item { Layout.fillWidth: true }
                    }
                }
            }
            Button {
                Accessible.onPressAction: clicked()
                objectName: "createCustomerButton"
                Keys.onReturnPressed: clicked()
                Keys.onEnterPressed: clicked()
                Layout.fillWidth: true
                text: qsTr("Create New Customer")
                Accessible.name: text
                onClicked: {
                    // Digits typed in the search become the mobile number.
                    if (/^[0-9+ ]+$/.test(customerSearch.text) && newMobile.text === "")
                        newMobile.text = customerSearch.text
                    customerSheet.creating = true
                    newName.forceActiveFocus()
                }
            }
        }
        ColumnLayout {
            visible: customerSheet.creating
            Layout.fillWidth: true
            AppTextField { id: newName; objectName: "newCustomerName"; Layout.fillWidth: true; placeholderText: qsTr("Full Name"); size: 15; color: Theme.text }
            AppTextField {
                id: newMobile
                objectName: "newCustomerMobile"
                Layout.fillWidth: true
                placeholderText: qsTr("Mobile Number")
                inputMethodHints: Qt.ImhDialableCharactersOnly
                size: 15
                color: Theme.text
            }
            RowLayout {
                Layout.fillWidth: true
                Button { objectName: "newCustomerCancel"; Layout.fillWidth: true; text: qsTr("CANCEL"); flat: true; Accessible.name: text; Accessible.onPressAction: clicked(); onClicked: customerSheet.creating = false; Keys.onReturnPressed: clicked(); Keys.onEnterPressed: clicked() }
                Button {
                    Accessible.onPressAction: clicked()
                    objectName: "saveAndUse"
                    Keys.onReturnPressed: clicked()
                    Keys.onEnterPressed: clicked()
                    Layout.fillWidth: true
                    text: qsTr("SAVE & USE")
                    Accessible.name: qsTr("SAVE & USE")
                    highlighted: true
                    enabled: !customerSheet.screenState.cart.savingCustomer
                    onClicked: customerSheet.screenState.cart.createCustomer(newName.text, newMobile.text)
                }
            }
        }
    }
}
