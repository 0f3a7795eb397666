import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Kassora

// How much of a loose-sale product to add, by the piece or loose.
Popup {
    id: dialog
    readonly property DialogTitle dialogTitle: DialogTitle { popup: dialog; title: dialog.productName }
    objectName: "quantityDialogPopup"
    readonly property FocusReturn focusReturn: FocusReturn { popup: dialog }

    // The screen adds the line and closes the dialog when the quantity is accepted.
    // The product is named by its key, never by a grid row that a search or a reload moves.
    signal addRequested(string productKey, string mode, string quantityText)

    property string productKey
    property string productName
    property string priceText
    property string stockText
    property string mode: "unit"

    function openFor(key, name, price, stock) {
        productKey = key
        productName = name
        priceText = price
        stockText = stock
        mode = "unit"
        quantityField.text = "1"
        quantityField.selectAll()
        quantityField.focus = true
        open()
    }

    // The product as a reloaded catalogue now has it; mode and quantity stay as typed.
    function update(key, name, price, stock) {
        if (key !== productKey)
            return
        productName = name
        priceText = price
        stockText = stock
    }

    function submit() {
        addRequested(productKey, mode, quantityField.text)
    }

    parent: Overlay.overlay
    // A popup sits in the window's overlay, outside the screens: it takes the theme itself.
    Material.theme: Theme.dark ? Material.Dark : Material.Light
    Material.accent: Theme.seed
    // The screen behind darkens in both themes.
    Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.5) }
    anchors.centerIn: parent
    width: parent ? (parent.width <= 600 ? parent.width : 400) : 400
    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    padding: 24

    background: Rectangle { radius: 16; color: Theme.card }

    contentItem: ColumnLayout {
        objectName: "quantityDialog"
        spacing: 14

        AppText {
            objectName: "quantityProductName"
            Layout.fillWidth: true
            text: dialog.productName
            size: 20
            font.bold: true
            wrapMode: Text.Wrap
        }
        AppText {
            objectName: "quantityProductInfo"
            Layout.fillWidth: true
            text: qsTr("Price: ₹") + dialog.priceText + qsTr(" | Stock: ") + dialog.stockText
            size: 14
            color: Theme.subtext
            wrapMode: Text.Wrap
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 0
            ModeButton { objectName: "modeUnit"; label: qsTr("UNIT / PCS"); value: "unit"; leftSide: true }
            ModeButton { objectName: "modeLoose"; label: qsTr("LOOSE"); value: "loose"; leftSide: false }
        }

        AppText { text: qsTr("ENTER QUANTITY"); size: 12; font.bold: true; font.letterSpacing: Theme.tracking(1); color: Theme.subtext }
        AppTextField {
            id: quantityField
            objectName: "quantityField"
            Accessible.name: qsTr("ENTER QUANTITY")
            // Typing goes here from the moment the dialog shows.
            focus: true
            Layout.fillWidth: true
            horizontalAlignment: TextInput.AlignHCenter
            inputMethodHints: Qt.ImhFormattedNumbersOnly
            size: 22
            font.bold: true
            color: Theme.text
            selectByMouse: true
            Material.accent: Theme.seed
            onAccepted: dialog.submit()
        }

        Button {
            Accessible.onPressAction: clicked()
            objectName: "addToCartButton"
            Accessible.name: qsTr("ADD TO CART")
            Layout.fillWidth: true
            Layout.preferredHeight: 52
            highlighted: true
            Material.accent: Theme.seed
            onClicked: dialog.submit()
            Keys.onReturnPressed: clicked()
            Keys.onEnterPressed: clicked()
            FocusRing {}
            contentItem: AppText {
                text: qsTr("ADD TO CART")
                size: 16
                font.bold: true
                font.letterSpacing: Theme.tracking(1)
                color: "white"
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
        }
    }

    component ModeButton: AbstractButton {
        Accessible.onPressAction: clicked()
        id: modeButton
        property string label
        property string value
        property bool leftSide
        readonly property bool chosen: dialog.mode === value
        Layout.fillWidth: true
        Layout.preferredHeight: 44
        focusPolicy: Qt.StrongFocus
        Accessible.name: label
        Accessible.checkable: true
        Accessible.checked: chosen
        onClicked: dialog.mode = value
        Keys.onReturnPressed: clicked()
        Keys.onEnterPressed: clicked()
        background: Rectangle {
            radius: 10
            color: modeButton.chosen ? Theme.seed : Theme.fieldFill
            border.width: modeButton.visualFocus ? 2 : 1
            border.color: modeButton.visualFocus ? Theme.text : Theme.border
            // Square inner corners join the two halves into one toggle.
            Rectangle {
                width: parent.radius
                y: parent.border.width
                height: parent.height - 2 * parent.border.width
                x: modeButton.leftSide ? parent.width - width : 0
                color: parent.color
                border.width: 0
            }
        }
        contentItem: AppText {
            text: modeButton.label
            size: 14
            font.bold: true
            color: modeButton.chosen ? "white" : Theme.text
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
    }
}
