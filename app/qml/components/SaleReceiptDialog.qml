import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Kassora

// A past sale shown as a receipt, over the blurred and darkened screen;
// it can be shared as a PDF or printed again and stays open after either.
Popup {
    id: dialog
    readonly property DialogTitle dialogTitle: DialogTitle { popup: dialog; title: qsTr("RECEIPT") }
    objectName: "saleReceiptDialog"
    readonly property FocusReturn focusReturn: FocusReturn { popup: dialog }

    // `recordJson`: a recent-sales row's record.
    function openWith(recordJson) {
        viewer.record = recordJson
        body.contentY = 0
        open()
    }

    readonly property Item window: Overlay.overlay
    readonly property bool compact: !window || window.width <= Theme.compactWidth
    // What the blur shows: the top item of the window, which the overlay
    // (and so this dialog) is beside rather than inside.
    readonly property Item backdrop: {
        let item = dialog.parent
        while (item && item.parent && item.parent.parent)
            item = item.parent
        return item
    }

    SaleReceiptState {
        id: viewer
        onSnackBar: (text, style, ms) => snackBar.show(text, style, ms)
    }

    // A popup sits in the window's overlay, outside the screens: it takes the theme itself.
    Material.theme: Theme.dark ? Material.Dark : Material.Light
    Material.accent: Theme.seed
    anchors.centerIn: Overlay.overlay
    width: window ? (compact ? window.width - 16 : 500) : 500
    height: window ? window.height * 0.88 : 600
    modal: true
    focus: true
    padding: 0

    Overlay.modal: BlurredBackdrop {
        source: dialog.backdrop
        deviation: 12
    }

    background: Rectangle {
        radius: 20
        color: Theme.card
    }

    contentItem: Item {
        ColumnLayout {
            anchors.fill: parent
            spacing: 0

            RowLayout {
                Layout.fillWidth: true
                Layout.leftMargin: 24
                Layout.rightMargin: 8
                Layout.topMargin: 8
                AppText {
                    Layout.fillWidth: true
                    text: qsTr("RECEIPT")
                    size: 20
                    font.weight: Font.Black
                    font.letterSpacing: Theme.tracking(2)
                }
                ToolButton {
                    Accessible.onPressAction: clicked()
                    objectName: "closeSaleReceipt"
                    Accessible.name: qsTr("Close")
                    onClicked: dialog.close()
                    Keys.onReturnPressed: clicked()
                    Keys.onEnterPressed: clicked()
                    contentItem: Icon { name: "close"; iconColor: Theme.text }
                }
            }

            Flickable {
                readonly property KeepFocusInView keepFocusInView: KeepFocusInView { flickable: body }
                id: body
                Layout.fillWidth: true
                Layout.fillHeight: true
                contentWidth: width
                contentHeight: column.implicitHeight + 50
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                ScrollBar.vertical: ScrollBar {}

                ColumnLayout {
                    id: column
                    x: 25
                    y: 25
                    width: body.width - 50
                    spacing: 8

                    Icon {
                        Layout.alignment: Qt.AlignHCenter
                        name: viewer.offline ? "cloud_off" : "check_circle"
                        size: 64
                        iconColor: viewer.offline ? Theme.redAccent : Theme.seed
                    }
                    AppText {
                        objectName: "saleReceiptInvoice"
                        Layout.fillWidth: true
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.WrapAnywhere
                        text: viewer.invoiceNumber
                        size: 22
                        font.weight: Font.Black
                    }
                    AppText {
                        objectName: "saleReceiptTime"
                        Layout.fillWidth: true
                        horizontalAlignment: Text.AlignHCenter
                        text: viewer.timeText
                        size: 14
                        color: Theme.subtext
                    }
                    Rectangle {
                        Layout.fillWidth: true
                        Layout.topMargin: 12
                        implicitHeight: customerRow.implicitHeight + 24
                        radius: 10
                        color: Theme.fieldFill
                        RowLayout {
                            id: customerRow
                            anchors.fill: parent
                            anchors.margins: 12
                            AppText { text: qsTr("Customer:"); size: 14; color: Theme.subtext }
                            AppText {
                                objectName: "saleReceiptCustomer"
                                Layout.fillWidth: true
                                horizontalAlignment: Text.AlignRight
                                wrapMode: Text.Wrap
                                text: viewer.customerName
                                size: 14
                                font.bold: true
                                color: Theme.seed
                            }
                        }
                    }
                    AppText {
                        Layout.topMargin: 12
                        text: qsTr("ITEMS PURCHASED")
                        size: 14
                        font.bold: true
                        font.letterSpacing: Theme.tracking(1)
                        color: Theme.subtext
                    }
                    Divider {}
                    Repeater {
                        model: viewer.lines
                        delegate: RowLayout {
                            required property var modelData
                            required property int index
                            objectName: "saleReceiptLine" + index
                            Layout.fillWidth: true
                            spacing: 12
                            AppText {
                                objectName: "saleReceiptLineText"
                                Layout.fillWidth: true
                                wrapMode: Text.Wrap
                                text: modelData.text
                                size: 14
                            }
                            AppText {
                                objectName: "saleReceiptLineAmount"
                                Layout.alignment: Qt.AlignTop
                                text: modelData.amountText
                                size: 14
                                font.bold: true
                            }
                        }
                    }
                    Divider {}
                    RowLayout {
                        Layout.fillWidth: true
                        AppText { Layout.fillWidth: true; text: qsTr("Discount"); size: 14; color: Theme.subtext }
                        AppText { objectName: "saleReceiptDiscount"; text: viewer.discountText; size: 14 }
                    }
                    RowLayout {
                        Layout.fillWidth: true
                        AppText { Layout.fillWidth: true; text: qsTr("FINAL TOTAL"); size: 18; font.weight: Font.Black }
                        AppText {
                            objectName: "saleReceiptTotal"
                            text: viewer.totalText
                            size: 24
                            font.weight: Font.Black
                            color: Theme.seed
                        }
                    }
                }
            }

            RowLayout {
                Layout.fillWidth: true
                Layout.margins: 16
                spacing: 12
                Button {
                    Accessible.onPressAction: clicked()
                    id: shareButton
                    objectName: "shareReceiptButton"
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    implicitHeight: 52
                    flat: true
                    Accessible.name: qsTr("SHARE")
                    onClicked: viewer.share()
                    Keys.onReturnPressed: clicked()
                    Keys.onEnterPressed: clicked()
                    background: Rectangle {
                        radius: 10
                        color: shareButton.pressed ? Qt.rgba(0.06, 0.73, 0.51, 0.15) : "transparent"
                        border.color: Theme.seed
                        border.width: shareButton.visualFocus ? 3 : 1.5
                    }
                    contentItem: Item {
                        Row {
                            anchors.centerIn: parent
                            spacing: 8
                            Icon { anchors.verticalCenter: parent.verticalCenter; name: "share"; size: 20; iconColor: Theme.seed }
                            AppText { anchors.verticalCenter: parent.verticalCenter; text: qsTr("SHARE"); size: 15; font.bold: true; color: Theme.seed }
                        }
                    }
                }
                Button {
                    Accessible.onPressAction: clicked()
                    id: reprintButton
                    objectName: "reprintReceiptButton"
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    implicitHeight: 52
                    flat: true
                    Accessible.name: qsTr("REPRINT")
                    onClicked: viewer.reprint()
                    Keys.onReturnPressed: clicked()
                    Keys.onEnterPressed: clicked()
                    background: Rectangle {
                        radius: 10
                        color: reprintButton.pressed ? Qt.darker(Theme.seed, 1.2) : Theme.seed
                        border.color: "white"
                        border.width: reprintButton.visualFocus ? 2 : 0
                    }
                    contentItem: Item {
                        Row {
                            anchors.centerIn: parent
                            spacing: 8
                            Icon { anchors.verticalCenter: parent.verticalCenter; name: "print"; size: 20; iconColor: "white" }
                            AppText { anchors.verticalCenter: parent.verticalCenter; text: qsTr("REPRINT"); size: 15; font.bold: true; color: "white" }
                        }
                    }
                }
            }
        }

        // The screen's own snack bar is under the dialog's shade.
        SnackBar { id: snackBar }
    }

    component Divider: Rectangle {
        Layout.fillWidth: true
        implicitHeight: 1
        color: Theme.border
    }
}
