import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Kassora

// The receipt of a placed order or of an estimate: black Courier on white
// paper in either theme. Only CLOSE closes it; the order is already kept.
// The paper is not translated: it shows what the printer prints, in English.
Popup {
    id: dialog
    readonly property DialogTitle dialogTitle: DialogTitle { popup: dialog; title: qsTr("TAX INVOICE") }
    // The focus goes back to what opened it.
    readonly property FocusReturn focusReturn: FocusReturn { popup: dialog }
    objectName: "resReceiptPopup"

    readonly property color red: "#E53935"
    property var view: ({})
    // The receipt this dialog shows, for PRINT; a newer receipt has another.
    property int receiptId: 0
    property bool printing: false

    signal printRequested(int receiptId)

    function openWith(receipt) {
        receiptId = receipt.receiptId
        view = receipt.view
        open()
        closeButton.forceActiveFocus()
    }

    parent: Overlay.overlay
    Material.theme: Material.Light
    // What the backdrop blurs: the screen that opened the dialog.
    property Item backdropItem: null
    Overlay.modal: BlurredBackdrop {
        id: backdrop
        objectName: "receiptBackdrop"
        source: dialog.backdropItem ? backdrop.topItem(dialog.backdropItem) : null
        deviation: 12
        shade: Qt.rgba(0, 0, 0, 0.5)
    }
    anchors.centerIn: parent
    width: parent ? (parent.width <= Theme.compactWidth ? parent.width - 16 : 400) : 400
    height: parent ? Math.min(parent.height - 24, implicitHeight) : implicitHeight
    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape
    padding: 0
    background: Item {}

    contentItem: ColumnLayout {
        spacing: 0

        Rectangle {
            Layout.fillWidth: true
            Layout.fillHeight: true
            implicitHeight: paper.implicitHeight + 32
            radius: 10
            color: "white"
            Flickable {
                anchors.fill: parent
                anchors.margins: 16
                contentHeight: paper.implicitHeight
                clip: true
                ColumnLayout {
                    id: paper
                    objectName: "receiptPaper"
                    width: parent.width
                    spacing: 2
                    Line { text: dialog.view.businessName || ""; size: 20; bold: true; centred: true }
                    Line { visible: (dialog.view.address || "") !== ""; text: dialog.view.address || ""; size: 10; centred: true }
                    Line { visible: (dialog.view.phone || "") !== ""; text: "Ph: " + (dialog.view.phone || ""); size: 10; centred: true }
                    Line { visible: (dialog.view.gst || "") !== ""; text: "GST: " + (dialog.view.gst || ""); size: 10; centred: true }
                    Line { text: "TAX INVOICE"; size: 14; bold: true; centred: true }
                    Dashes {}
                    RowLayout {
                        Layout.fillWidth: true
                        Line { objectName: "receiptInvoice"; Layout.fillWidth: true; text: dialog.view.invoiceText || "" }
                        Line { text: dialog.view.dateText || "" }
                    }
                    Line { objectName: "receiptSlot"; text: dialog.view.slotText || ""; bold: true }
                    Line { objectName: "receiptCustomer"; text: dialog.view.customerText || ""; bold: true }
                    Dashes {}
                    RowLayout {
                        Layout.fillWidth: true
                        Line { Layout.fillWidth: true; Layout.preferredWidth: 3; text: "Item"; bold: true }
                        Line { Layout.fillWidth: true; Layout.preferredWidth: 2; text: "Qty"; bold: true; horizontalAlignment: Text.AlignHCenter }
                        Line { Layout.fillWidth: true; Layout.preferredWidth: 2; text: "Total"; bold: true; horizontalAlignment: Text.AlignRight }
                    }
                    Repeater {
                        model: dialog.view.items || []
                        RowLayout {
                            required property var modelData
                            Layout.fillWidth: true
                            Line { Layout.fillWidth: true; Layout.preferredWidth: 3; text: parent.modelData.name; size: 11; wrap: true }
                            Line { Layout.fillWidth: true; Layout.preferredWidth: 2; text: parent.modelData.qty; size: 11; horizontalAlignment: Text.AlignHCenter }
                            Line { Layout.fillWidth: true; Layout.preferredWidth: 2; text: parent.modelData.amount; size: 11; horizontalAlignment: Text.AlignRight }
                        }
                    }
                    Dashes {}
                    Repeater {
                        model: dialog.view.rows || []
                        RowLayout {
                            required property var modelData
                            required property int index
                            Layout.fillWidth: true
                            Layout.topMargin: modelData.label === "TOTAL DUE:" ? 6 : 0
                            Line { objectName: "receiptRowLabel" + parent.index; Layout.fillWidth: true; text: parent.modelData.label; size: parent.modelData.size; bold: parent.modelData.bold }
                            Line { objectName: "receiptRowValue" + parent.index; text: parent.modelData.value; size: parent.modelData.size; bold: parent.modelData.bold }
                        }
                    }
                    Line { Layout.topMargin: 8; text: "Thanks Visit Again"; bold: true; centred: true }
                }
            }
        }
        Rectangle {
            Layout.fillWidth: true
            Layout.topMargin: -10
            implicitHeight: 70
            radius: 10
            color: "black"
            RowLayout {
                anchors.fill: parent
                anchors.margins: 12
                anchors.topMargin: 20
                spacing: 12
                Button {
                    Accessible.onPressAction: clicked()
                    objectName: "receiptPrint"
                    Keys.onReturnPressed: clicked()
                    Keys.onEnterPressed: clicked()
                    // PRINT and CLOSE: two equal buttons, whatever their texts.
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    Layout.preferredHeight: 44
                    topInset: 0
                    bottomInset: 0
                    text: dialog.printing ? qsTr("PRINTING…") : qsTr("PRINT")
                    enabled: !dialog.printing
                    flat: true
                    Material.foreground: dialog.red
                    font.bold: true
                    Accessible.name: text
                    onClicked: dialog.printRequested(dialog.receiptId)
                    background: Rectangle { radius: 6; color: "transparent"; border.color: dialog.red; border.width: 1.5 }
                }
                Button {
                    Accessible.onPressAction: clicked()
                    id: closeButton
                    objectName: "receiptClose"
                    Keys.onReturnPressed: clicked()
                    Keys.onEnterPressed: clicked()
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    Layout.preferredHeight: 44
                    topInset: 0
                    bottomInset: 0
                    text: qsTr("CLOSE")
                    Accessible.name: text
                    highlighted: true
                    Material.accent: dialog.red
                    font.bold: true
                    onClicked: dialog.close()
                }
            }
        }
    }

    component Line: Text {
        property real size: 12
        property bool bold: false
        property bool centred: false
        property bool wrap: false
        Layout.fillWidth: centred
        horizontalAlignment: centred ? Text.AlignHCenter : Text.AlignLeft
        font.family: "Courier"
        font.pixelSize: size
        font.weight: bold ? Font.Black : Font.Normal
        color: "black"
        wrapMode: wrap ? Text.Wrap : Text.NoWrap
        maximumLineCount: wrap ? 2 : 1
        elide: Text.ElideRight
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }

    // 15 black dashes over the width, starting with a gap.
    component Dashes: Item {
        Layout.fillWidth: true
        Layout.topMargin: 4
        Layout.bottomMargin: 4
        implicitHeight: 1
        Row {
            id: dashRow
            anchors.fill: parent
            Repeater {
                model: 30
                Rectangle {
                    required property int index
                    width: dashRow.width / 30
                    height: 1
                    color: index % 2 === 1 ? "black" : "transparent"
                }
            }
        }
    }
}
