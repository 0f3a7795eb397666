import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Kassora

// The active slot's order: lines, totals, discount, paid amount, payment
// method, and the kitchen ticket, bill and checkout. It redraws with every
// change of the state, including a cart that arrived from another terminal.
Popup {
    id: dialog
    readonly property DialogTitle dialogTitle: DialogTitle { popup: dialog; title: qsTr("CURRENT ORDER ") + dialog.screenState.pills.active }
    // The focus goes back to what opened it.
    readonly property FocusReturn focusReturn: FocusReturn { popup: dialog }
    objectName: "resCartDialogPopup"

    required property var screenState          // ResPosScreenState
    readonly property color red: "#E53935"
    property bool paidEdited: false

    signal swapRequested()
    signal moveRequested()
    signal billRequested(string paidText)
    signal placeOrderRequested(string paidText)

    function openCart() {
        paidEdited = false
        discountField.text = ""
        paidField.text = screenState.cart.totals.total
        open()
        closeButton.forceActiveFocus()
    }

    // The paid field follows the total until someone types in it.
    Connections {
        target: dialog.screenState.cart
        function onTotalsChanged() {
            if (!dialog.paidEdited)
                paidField.text = dialog.screenState.cart.totals.total
        }
    }

    parent: Overlay.overlay
    Material.theme: Theme.dark ? Material.Dark : Material.Light
    Material.accent: red
    // What the backdrop blurs: the screen that opened the dialog.
    property Item backdropItem: null
    Overlay.modal: BlurredBackdrop {
        id: backdrop
        objectName: "cartBackdrop"
        source: dialog.backdropItem ? backdrop.topItem(dialog.backdropItem) : null
        deviation: 12
        shade: Qt.rgba(0, 0, 0, 0.5)
    }
    anchors.centerIn: parent
    width: parent ? (parent.width <= Theme.compactWidth ? parent.width : 650) : 650
    height: parent ? parent.height * 0.9 : 600
    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    padding: 16

    background: Rectangle { radius: 16; color: Theme.card }

    contentItem: ColumnLayout {
        objectName: "resCartDialog"
        spacing: 10

        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            ColumnLayout {
                spacing: 0
                AppText { text: qsTr("CURRENT ORDER"); size: 12; font.bold: true; font.letterSpacing: Theme.tracking(1); color: dialog.red }
                AppText {
                    objectName: "cartSlotKey"
                    text: dialog.screenState.pills.active
                    size: 20
                    font.bold: true
                }
            }
            Button {
                Accessible.onPressAction: clicked()
                objectName: "swapButton"
                Keys.onReturnPressed: clicked()
                Keys.onEnterPressed: clicked()
                visible: dialog.screenState.cart.lines.length > 0
                text: qsTr("SWAP")
                flat: true
                // Outlined, so it reads as a button beside the title.
                Material.foreground: dialog.red
                font.bold: true
                background: Rectangle {
                    implicitHeight: 36
                    radius: 18
                    color: "transparent"
                    border.width: parent.visualFocus ? 2 : 1
                    border.color: parent.visualFocus ? Theme.text : dialog.red
                }
                Accessible.name: qsTr("SWAP")
                onClicked: {
                    dialog.close()
                    dialog.swapRequested()
                }
            }
            // Some of the dishes to another slot: a bill split in two.
            Button {
                Accessible.onPressAction: clicked()
                objectName: "moveButton"
                Keys.onReturnPressed: clicked()
                Keys.onEnterPressed: clicked()
                visible: dialog.screenState.cart.lines.length > 0
                text: qsTr("MOVE")
                flat: true
                // Outlined, so it reads as a button beside the title.
                Material.foreground: dialog.red
                font.bold: true
                background: Rectangle {
                    implicitHeight: 36
                    radius: 18
                    color: "transparent"
                    border.width: parent.visualFocus ? 2 : 1
                    border.color: parent.visualFocus ? Theme.text : dialog.red
                }
                Accessible.name: qsTr("Move dishes to another order")
                onClicked: {
                    dialog.close()
                    dialog.moveRequested()
                }
            }
            Item { Layout.fillWidth: true }
            Rectangle {
                objectName: "customerChip"
                visible: dialog.screenState.cart.customerName !== ""
                radius: 14
                height: 28
                width: chipText.implicitWidth + 20
                color: Qt.rgba(0.9, 0.22, 0.21, 0.12)
                AppText {
                    id: chipText
                    anchors.centerIn: parent
                    text: qsTr("Cust: ") + dialog.screenState.cart.customerName
                    size: 13
                    font.bold: true
                    color: dialog.red
                }
            }
            RoundButton {
                Accessible.onPressAction: clicked()
                id: closeButton
                objectName: "cartClose"
                flat: true
                Accessible.name: qsTr("Close")
                onClicked: dialog.close()
                Keys.onReturnPressed: clicked()
                Keys.onEnterPressed: clicked()
                contentItem: Icon { name: "close"; iconColor: Theme.text }
            }
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true
            AppText {
                objectName: "cartEmpty"
                anchors.centerIn: parent
                visible: lineList.count === 0
                text: qsTr("Cart is empty")
                size: 16
                color: Theme.subtext
            }
            ListView {
                readonly property KeepFocusInView keepFocusInView: KeepFocusInView { flickable: lineList }
                id: lineList
                objectName: "cartLines"
                anchors.fill: parent
                clip: true
                spacing: 6
                // Rows are made while the dialog is shown, not on every dish tap behind it.
                model: dialog.visible ? dialog.screenState.cart.lines : []
                ScrollBar.vertical: ScrollBar {}
                delegate: Rectangle {
                    id: row
                    required property var modelData
                    required property int index
                    objectName: "cartLine" + index
                    width: lineList.width
                    height: 60
                    radius: 10
                    color: Theme.fieldFill
                    RowLayout {
                        anchors.fill: parent
                        anchors.leftMargin: 12
                        anchors.rightMargin: 4
                        spacing: 4
                        ColumnLayout {
                            spacing: 2
                            RowLayout {
                                spacing: 6
                                AppText {
                                    Layout.maximumWidth: lineList.width - 300
                                    text: row.modelData.name
                                    size: 14
                                    font.bold: true
                                    elide: Text.ElideRight
                                }
                                Rectangle {
                                    property string mark: row.modelData.vegMark
                                    readonly property color markColor: mark === "veg" ? "#2E7D32" : "#D32F2F"
                                    visible: mark !== ""
                                    width: 12; height: 12; radius: 2
                                    color: "transparent"
                                    border.width: 1.5
                                    border.color: markColor
                                    Rectangle { anchors.centerIn: parent; width: 5; height: 5; radius: 2.5; color: parent.markColor }
                                }
                            }
                            AppText {
                                visible: row.modelData.notes !== ""
                                Layout.maximumWidth: lineList.width - 300
                                text: qsTr("Note: ") + row.modelData.notes
                                size: 11
                                font.italic: true
                                color: Theme.subtext
                                elide: Text.ElideRight
                            }
                        }
                        // The slack goes here: the steppers, amounts and delete
                        // buttons (fixed widths) line up on every row.
                        Item { Layout.fillWidth: true }
                        LineButton { lineIndex: row.index; lineKey: row.modelData.lineKey; objectName: "lineMinus"; iconName: "remove"; label: qsTr("Remove one ") + row.modelData.name; lineAction: "minus" }
                        AppText {
                            objectName: "lineQuantity"
                            Layout.preferredWidth: 40
                            horizontalAlignment: Text.AlignHCenter
                            text: row.modelData.quantityText
                            size: 15
                            font.bold: true
                        }
                        LineButton { lineIndex: row.index; lineKey: row.modelData.lineKey; objectName: "linePlus"; iconName: "add"; label: qsTr("Add one ") + row.modelData.name; lineAction: "plus" }
                        AppText {
                            objectName: "lineAmount"
                            Layout.preferredWidth: 96
                            horizontalAlignment: Text.AlignRight
                            text: "₹" + row.modelData.amountText
                            size: 15
                            font.bold: true
                        }
                        LineButton { lineIndex: row.index; lineKey: row.modelData.lineKey; objectName: "lineDelete"; iconName: "delete"; label: qsTr("Delete ") + row.modelData.name; lineAction: "delete"; tint: Theme.redAccent }
                    }
                }
            }
        }

        Rectangle { Layout.fillWidth: true; height: 1; color: Theme.border }

        TotalRow { objectName: "rowSubtotal"; label: qsTr("Subtotal"); value: "₹" + dialog.screenState.cart.totals.subTotal }
        TotalRow { objectName: "rowDiscount"; visible: dialog.screenState.cart.totals.discount !== ""; label: qsTr("Discount"); value: "-₹" + dialog.screenState.cart.totals.discount }
        TotalRow { objectName: "rowCgst"; visible: dialog.screenState.cart.totals.cgst !== ""; label: qsTr("CGST"); value: "₹" + dialog.screenState.cart.totals.cgst }
        TotalRow { objectName: "rowSgst"; visible: dialog.screenState.cart.totals.sgst !== ""; label: qsTr("SGST"); value: "₹" + dialog.screenState.cart.totals.sgst }
        TotalRow { objectName: "rowIgst"; visible: dialog.screenState.cart.totals.igst !== ""; label: qsTr("IGST"); value: "₹" + dialog.screenState.cart.totals.igst }
        RowLayout {
            Layout.fillWidth: true
            AppText { Layout.fillWidth: true; text: qsTr("Discount (%)"); size: 14; color: Theme.subtext }
            AppTextField {
                id: discountField
                objectName: "discountField"
                Layout.preferredWidth: 90
                Accessible.name: qsTr("Discount (%)")
                horizontalAlignment: TextInput.AlignRight
                inputMethodHints: Qt.ImhFormattedNumbersOnly
                size: 15
                color: Theme.text
                onTextEdited: dialog.screenState.cart.setDiscountText(text)
            }
        }
        Rectangle { Layout.fillWidth: true; height: 1; color: Theme.border }
        TotalRow { objectName: "rowTotal"; label: qsTr("TOTAL"); value: "₹" + dialog.screenState.cart.totals.total; size: 20; bold: true }
        RowLayout {
            Layout.fillWidth: true
            AppText { Layout.fillWidth: true; text: qsTr("PAID AMOUNT"); size: 14; font.bold: true; color: Theme.subtext }
            AppTextField {
                id: paidField
                objectName: "paidField"
                Layout.preferredWidth: 120
                Accessible.name: qsTr("PAID AMOUNT")
                horizontalAlignment: TextInput.AlignRight
                inputMethodHints: Qt.ImhFormattedNumbersOnly
                size: 16
                font.bold: true
                color: Theme.text
                onTextEdited: dialog.paidEdited = true
            }
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            Repeater {
                model: [QT_TR_NOOP("CASH"), QT_TR_NOOP("UPI"), QT_TR_NOOP("CARD")]
                Button {
                    Accessible.onPressAction: clicked()
                    required property string modelData
                    objectName: "pay_" + modelData
                    Keys.onReturnPressed: clicked()
                    Keys.onEnterPressed: clicked()
                    Layout.fillWidth: true
                    // The method sent stays the English one; only the label is translated.
                    text: qsTr(modelData)
                    Accessible.name: text
                    // One of three: the chosen one reports itself checked, and
                    // the others still look like buttons, not labels.
                    Accessible.checkable: true
                    Accessible.checked: highlighted
                    highlighted: dialog.screenState.cart.paymentMethod === modelData
                    Material.accent: dialog.red
                    onClicked: dialog.screenState.cart.paymentMethod = modelData
                }
            }
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            Button {
                Accessible.onPressAction: clicked()
                objectName: "printKotButton"
                Keys.onReturnPressed: clicked()
                Keys.onEnterPressed: clicked()
                Layout.fillWidth: true
                text: qsTr("PRINT KOT")
                Accessible.name: qsTr("PRINT KOT")
                enabled: !dialog.screenState.kitchen.sending
                onClicked: dialog.screenState.kitchen.printKot()
            }
            Button {
                Accessible.onPressAction: clicked()
                objectName: "printBillButton"
                Keys.onReturnPressed: clicked()
                Keys.onEnterPressed: clicked()
                Layout.fillWidth: true
                text: qsTr("PRINT BILL")
                Accessible.name: qsTr("PRINT BILL")
                onClicked: {
                    dialog.close()
                    dialog.billRequested(paidField.text)
                }
            }
        }
        Button {
            Accessible.onPressAction: clicked()
            objectName: "placeOrderButton"
            Keys.onReturnPressed: clicked()
            Keys.onEnterPressed: clicked()
            Layout.fillWidth: true
            Layout.preferredHeight: 52
            highlighted: true
            Material.accent: dialog.red
            enabled: !dialog.screenState.loading
            Accessible.name: qsTr("PLACE ORDER")
            onClicked: dialog.placeOrderRequested(paidField.text)
            contentItem: Item {
                BusyIndicator {
                    anchors.centerIn: parent
                    visible: dialog.screenState.loading
                    running: visible
                    height: 32
                }
                AppText {
                    anchors.centerIn: parent
                    visible: !dialog.screenState.loading
                    text: qsTr("PLACE ORDER")
                    size: 16
                    font.bold: true
                    font.letterSpacing: Theme.tracking(1)
                    color: "white"
                }
            }
        }
    }

    // Acts on the line it was drawn for: its position, checked against its content.
    component LineButton: RoundButton {
        Accessible.onPressAction: clicked()
        property int lineIndex
        property string lineKey
        property string iconName
        property string label
        property string lineAction
        property color tint: Theme.text
        flat: true
        implicitWidth: 36
        implicitHeight: 36
        padding: 0
        Accessible.name: label
        onClicked: dialog.screenState.cart.changeLine(lineIndex, lineKey, lineAction)
        Keys.onReturnPressed: clicked()
        Keys.onEnterPressed: clicked()
        contentItem: Icon { name: parent.iconName; size: 18; iconColor: parent.tint }
    }

    component TotalRow: RowLayout {
        property string label
        property string value
        property real size: 14
        property bool bold: false
        Layout.fillWidth: true
        AppText { objectName: "label"; Layout.fillWidth: true; text: parent.label; size: parent.size; font.bold: parent.bold }
        AppText { objectName: "value"; text: parent.value; size: parent.size; font.bold: parent.bold }
    }
}
