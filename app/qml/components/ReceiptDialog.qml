import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Kassora

// The sale's receipt, drawn like a till roll: white paper, Courier, dashed rules.
// The paper is not translated: it shows what the printer prints, in English.
Popup {
    id: dialog
    readonly property DialogTitle dialogTitle: DialogTitle { popup: dialog; title: qsTr("TAX INVOICE") }
    objectName: "receiptDialogPopup"
    readonly property FocusReturn focusReturn: FocusReturn { popup: dialog }

    signal printRequested(string receiptJson)

    // Display rows of PosScreenState.receiptForView.
    property var receipt: ({})
    property string dateText

    function openWith(values) {
        receipt = values
        dateText = Qt.formatDateTime(new Date(), "d/M/yyyy H:mm")
        open()
    }

    parent: Overlay.overlay
    // A popup sits in the window's overlay, outside the screens: it takes the theme itself.
    Material.theme: Theme.dark ? Material.Dark : Material.Light
    Material.accent: Theme.seed
    // The screen behind darkens in both themes.
    Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.5) }
    anchors.centerIn: parent
    width: parent ? (parent.width <= 500 ? parent.width : 400) : 400
    height: parent ? Math.min(implicitHeight, parent.height * 0.95) : implicitHeight
    modal: true
    focus: true
    // Only the buttons or Esc close it; a tap beside it does not.
    closePolicy: Popup.CloseOnEscape
    padding: 0

    background: Rectangle { color: "white" }

    contentItem: ColumnLayout {
        objectName: "receiptDialog"
        spacing: 0

        // Taller than the window: the paper scrolls above the buttons.
        Flickable {
            id: paper
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.preferredHeight: rows.implicitHeight + 40
            contentWidth: width
            contentHeight: rows.implicitHeight + 40
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {}

            ColumnLayout {
                id: rows
                x: 20
                y: 20
                width: paper.width - 40
                spacing: 6

                ReceiptText { Layout.fillWidth: true; text: "BUSINESS NAME"; size: 20; font.weight: Font.Black; horizontalAlignment: Text.AlignHCenter }
                ReceiptText { Layout.fillWidth: true; text: "TAX INVOICE"; size: 14; font.bold: true; horizontalAlignment: Text.AlignHCenter }
                DashedLine {}
                RowLayout {
                    Layout.fillWidth: true
                    ReceiptText {
                        objectName: "receiptInvoice"
                        Layout.fillWidth: true
                        Layout.preferredWidth: 1 // the rest of the row after the date
                        text: "Inv: " + (dialog.receipt.invoice || "")
                        size: 12
                        wrapMode: Text.WrapAnywhere
                    }
                    ReceiptText {
                        objectName: "receiptDate"
                        Layout.alignment: Qt.AlignRight | Qt.AlignTop
                        text: dialog.dateText
                        size: 12
                    }
                }
                ReceiptText {
                    objectName: "receiptCustomer"
                    Layout.fillWidth: true
                    text: "Customer: " + (dialog.receipt.customerName || "")
                    size: 12
                    font.bold: true
                    wrapMode: Text.Wrap
                }
                DashedLine {}
                RowLayout {
                    Layout.fillWidth: true
                    spacing: 4
                    ReceiptText { Layout.fillWidth: true; Layout.preferredWidth: 3; text: "Item"; size: 12; font.bold: true }
                    ReceiptText { Layout.fillWidth: true; Layout.preferredWidth: 2; text: "Qty"; size: 12; font.bold: true; horizontalAlignment: Text.AlignHCenter }
                    ReceiptText { Layout.fillWidth: true; Layout.preferredWidth: 2; text: "Total"; size: 12; font.bold: true; horizontalAlignment: Text.AlignRight }
                }
                Repeater {
                    model: dialog.receipt.lines || []
                    delegate: RowLayout {
                        required property var modelData
                        required property int index
                        objectName: "receiptLine" + index
                        Layout.fillWidth: true
                        spacing: 4
                        ReceiptText {
                            Layout.fillWidth: true
                            Layout.preferredWidth: 3
                            text: modelData.name
                            size: 11
                            wrapMode: Text.Wrap
                            maximumLineCount: 2
                            elide: Text.ElideRight
                        }
                        ReceiptText {
                            Layout.fillWidth: true
                            Layout.preferredWidth: 2
                            Layout.alignment: Qt.AlignTop
                            text: modelData.quantityText
                            size: 11
                            horizontalAlignment: Text.AlignHCenter
                        }
                        ReceiptText {
                            Layout.fillWidth: true
                            Layout.preferredWidth: 2
                            Layout.alignment: Qt.AlignTop
                            text: modelData.totalText
                            size: 11
                            horizontalAlignment: Text.AlignRight
                        }
                    }
                }
                DashedLine {}
                ValueRow { label: "Bill Amount:"; value: dialog.receipt.billText || ""; bold: true }
                ValueRow {
                    objectName: "receiptDiscount"
                    visible: dialog.receipt.hasDiscount === true
                    label: "Discount:"
                    value: dialog.receipt.discountText || ""
                }
                ValueRow { objectName: "receiptPaid"; label: dialog.receipt.paidLabel || ""; value: dialog.receipt.paidText || "" }
                DashedLine {}
                ValueRow { label: "Prev Balance:"; value: dialog.receipt.previousText || "" }
                ValueRow { label: "Current Sale:"; value: dialog.receipt.billText || "" }
                ValueRow { label: "Amount Paid:"; value: dialog.receipt.amountPaidText || "" }
                DashedLine {}
                RowLayout {
                    Layout.fillWidth: true
                    ReceiptText { Layout.fillWidth: true; text: "TOTAL DUE:"; size: 16; font.bold: true }
                    ReceiptText { objectName: "receiptTotalDue"; text: dialog.receipt.totalDueText || ""; size: 16; font.bold: true }
                }
                ReceiptText {
                    Layout.fillWidth: true
                    Layout.topMargin: 6
                    text: "Thank you for your business!"
                    size: 10
                    font.italic: true
                    horizontalAlignment: Text.AlignHCenter
                }
            }
        }

        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: 68
            color: "black"
            RowLayout {
                anchors.fill: parent
                anchors.margins: 12
                spacing: 12
                Button {
                    Accessible.onPressAction: clicked()
                    objectName: "printButton"
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    flat: true
                    Accessible.name: qsTr("PRINT")
                    onClicked: dialog.printRequested(dialog.receipt.json || "")
                    Keys.onReturnPressed: clicked()
                    Keys.onEnterPressed: clicked()
                    background: Rectangle {
                        radius: 8
                        color: parent.pressed ? Qt.rgba(0.06, 0.73, 0.51, 0.2) : "transparent"
                        border.color: Theme.seed
                        border.width: parent.visualFocus ? 3 : 1.5
                    }
                    contentItem: Item {
                        Row {
                            anchors.centerIn: parent
                            spacing: 8
                            Icon { anchors.verticalCenter: parent.verticalCenter; name: "print"; size: 20; iconColor: Theme.seed }
                            AppText { anchors.verticalCenter: parent.verticalCenter; text: qsTr("PRINT"); size: 15; font.bold: true; color: Theme.seed }
                        }
                    }
                }
                Button {
                    Accessible.onPressAction: clicked()
                    objectName: "closeReceiptButton"
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    flat: true
                    Accessible.name: qsTr("CLOSE")
                    onClicked: dialog.close()
                    Keys.onReturnPressed: clicked()
                    Keys.onEnterPressed: clicked()
                    background: Rectangle {
                        radius: 8
                        color: parent.pressed ? Qt.darker(Theme.seed, 1.2) : Theme.seed
                        border.color: "white"
                        border.width: parent.visualFocus ? 2 : 0
                    }
                    contentItem: AppText {
                        text: qsTr("CLOSE")
                        size: 15
                        font.bold: true
                        color: "white"
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                    }
                }
            }
        }
    }

    component ReceiptText: AppText {
        font.family: "Courier"
        color: "black"
    }

    component ValueRow: RowLayout {
        property string label
        property string value
        property bool bold: false
        Layout.fillWidth: true
        ReceiptText { Layout.fillWidth: true; text: parent.label; size: 12; font.bold: parent.bold }
        ReceiptText { text: parent.value; size: 12; font.bold: parent.bold }
    }

    // 30 equal dashes across the width, blank first.
    component DashedLine: Item {
        id: dashes
        Layout.fillWidth: true
        Layout.topMargin: 2
        Layout.bottomMargin: 2
        implicitHeight: 1
        Repeater {
            model: 30
            Rectangle {
                required property int index
                x: index * dashes.width / 30
                width: dashes.width / 30
                height: 1
                color: index % 2 === 0 ? "transparent" : "black"
            }
        }
    }
}
