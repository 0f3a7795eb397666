import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Kassora

// A dish with sizes or half portions: the variant, how many and the add-ons.
// It adds the dish it was opened for, named by its key.
Popup {
    id: dialog
    readonly property DialogTitle dialogTitle: DialogTitle { popup: dialog; title: qsTr("CUSTOMIZE ORDER ") + dialog.productName }
    // The focus goes back to what opened it.
    readonly property FocusReturn focusReturn: FocusReturn { popup: dialog }
    objectName: "variantDialogPopup"

    signal addRequested(string productKey, string variant, real price, int quantity, string notes)

    readonly property color red: "#E53935"
    property var screenState      // ResPosScreenState: formats the prices
    property string productKey
    property string productName
    property var cards: []          // [{label, price}]
    property string selectedLabel
    property real selectedPrice: 0
    property int quantity: 1

    function openFor(key, name, variantCards, initial) {
        productKey = key
        productName = name
        cards = variantCards
        selectedLabel = initial.label
        selectedPrice = initial.price
        quantity = 1
        notesField.text = ""
        open()
        closeButton.forceActiveFocus()
    }

    parent: Overlay.overlay
    Material.theme: Theme.dark ? Material.Dark : Material.Light
    Material.accent: red
    Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.5) }
    anchors.centerIn: parent
    width: parent ? (parent.width <= Theme.compactWidth ? parent.width - 24 : 400) : 400
    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    padding: 20

    background: Rectangle { radius: 16; color: Theme.card }

    contentItem: ColumnLayout {
        objectName: "variantDialog"
        spacing: 12

        RowLayout {
            Layout.fillWidth: true
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2
                AppText { text: qsTr("CUSTOMIZE ORDER"); size: 12; font.bold: true; font.letterSpacing: Theme.tracking(1); color: dialog.red }
                AppText {
                    objectName: "variantProductName"
                    Layout.fillWidth: true
                    text: dialog.productName
                    size: 20
                    font.bold: true
                    wrapMode: Text.Wrap
                }
            }
            RoundButton {
                Accessible.onPressAction: clicked()
                id: closeButton
                objectName: "variantClose"
                flat: true
                Accessible.name: qsTr("Close")
                onClicked: dialog.close()
                Keys.onReturnPressed: clicked()
                Keys.onEnterPressed: clicked()
                contentItem: Icon { name: "close"; iconColor: Theme.text }
            }
        }
        Rectangle { Layout.fillWidth: true; height: 1; color: Theme.border }

        AppText { text: qsTr("Select Variant"); size: 14; font.bold: true; color: Theme.subtext }
        Repeater {
            model: dialog.cards
            // A radio button, so the tree says so (a plain button's role
            // would win over a declared one); drawn as a card.
            RadioButton {
                Accessible.onPressAction: clicked()
                id: variantCard
                required property var modelData
                readonly property bool chosen: dialog.selectedLabel === modelData.label
                objectName: "variantCard_" + modelData.label
                Layout.fillWidth: true
                Layout.preferredHeight: 48
                padding: 0
                spacing: 0
                indicator: null
                checkable: false
                autoExclusive: false
                checked: chosen
                focusPolicy: Qt.StrongFocus
                Accessible.name: modelData.label + ", ₹" + dialog.screenState.wholeRupees(modelData.price)
                Accessible.checkable: true
                Accessible.checked: chosen
                Keys.onReturnPressed: clicked()
                Keys.onEnterPressed: clicked()
                onClicked: {
                    dialog.selectedLabel = modelData.label
                    dialog.selectedPrice = modelData.price
                }
                background: Rectangle {
                    radius: 10
                    color: variantCard.chosen ? Qt.rgba(0.9, 0.22, 0.21, Theme.dark ? 0.25 : 0.08) : Theme.fieldFill
                    border.width: variantCard.chosen || variantCard.visualFocus ? 2 : 1
                    border.color: variantCard.visualFocus ? Theme.text : variantCard.chosen ? dialog.red : Theme.border
                }
                contentItem: RowLayout {
                    spacing: 10
                    Item { Layout.preferredWidth: 2 }
                    Icon {
                        name: variantCard.chosen ? "radio_button_checked" : "radio_button_unchecked"
                        size: 20
                        iconColor: variantCard.chosen ? dialog.red : Theme.subtext
                    }
                    AppText {
                        Layout.fillWidth: true
                        text: variantCard.modelData.label
                        size: 15
                        font.bold: variantCard.chosen
                    }
                    AppText {
                        text: "₹" + dialog.screenState.wholeRupees(variantCard.modelData.price)
                        size: 15
                        font.bold: true
                    }
                    Item { Layout.preferredWidth: 4 }
                }
            }
        }

        RowLayout {
            Layout.fillWidth: true
            AppText { Layout.fillWidth: true; text: qsTr("Quantity"); size: 14; font.bold: true; color: Theme.subtext }
            RoundButton {
                Accessible.onPressAction: clicked()
                objectName: "variantMinus"
                Keys.onReturnPressed: clicked()
                Keys.onEnterPressed: clicked()
                Accessible.name: qsTr("One less %1").arg(dialog.productName)
                onClicked: if (dialog.quantity > 1) dialog.quantity -= 1
                contentItem: Icon { name: "remove"; size: 18; iconColor: Theme.text }
            }
            AppText {
                objectName: "variantQuantity"
                Layout.minimumWidth: 32
                horizontalAlignment: Text.AlignHCenter
                text: dialog.quantity
                size: 18
                font.bold: true
            }
            RoundButton {
                Accessible.onPressAction: clicked()
                objectName: "variantPlus"
                Keys.onReturnPressed: clicked()
                Keys.onEnterPressed: clicked()
                Accessible.name: qsTr("One more %1").arg(dialog.productName)
                onClicked: dialog.quantity += 1
                contentItem: Icon { name: "add"; size: 18; iconColor: Theme.text }
            }
        }

        TextArea {
            id: notesField
            objectName: "variantNotes"
            Layout.fillWidth: true
            Layout.preferredHeight: 72
            placeholderText: qsTr("Add-ons / Notes")
            Accessible.name: qsTr("Add-ons / Notes")
            wrapMode: TextEdit.Wrap
            font.pixelSize: 14
            KeyNavigation.priority: KeyNavigation.BeforeItem
            KeyNavigation.tab: addButton
        }

        Button {
            Accessible.onPressAction: clicked()
            id: addButton
            objectName: "variantAddButton"
            Layout.fillWidth: true
            Layout.preferredHeight: 52
            highlighted: true
            Material.accent: dialog.red
            readonly property string label: qsTr("ADD TO CART • ₹") + dialog.screenState.wholeRupees(dialog.selectedPrice * dialog.quantity)
            Accessible.name: label
            onClicked: dialog.addRequested(dialog.productKey, dialog.selectedLabel, dialog.selectedPrice,
                                           dialog.quantity, notesField.text)
            Keys.onReturnPressed: clicked()
            Keys.onEnterPressed: clicked()
            contentItem: AppText {
                text: addButton.label
                size: 16
                font.bold: true
                font.letterSpacing: Theme.tracking(1)
                color: "white"
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
        }
    }
}
