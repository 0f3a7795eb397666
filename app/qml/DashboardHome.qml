import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Kassora

// The retail home's Home tab: today's summary and recent sales, pull down to
// reload, swipe a sale towards the start edge to delete it.
Item {
    id: home
    objectName: "homeTab"
    required property var homeState

    BusyIndicator {
        anchors.centerIn: parent
        visible: home.homeState.loading
        running: visible
        Material.accent: Theme.seed
    }

    ListView {
        readonly property KeepFocusInView keepFocusInView: KeepFocusInView { flickable: list }
        id: list
        objectName: "recentSalesList"
        anchors.fill: parent
        visible: !home.homeState.loading
        model: home.homeState.recentSales
        spacing: 8
        boundsBehavior: Flickable.DragOverBounds
        topMargin: 20; bottomMargin: 20; leftMargin: 20; rightMargin: 20
        onDragEnded: if (contentY < originY - topMargin - 70) home.homeState.fetchDashboardData()

        header: Column {
            width: list.width - 40
            spacing: 14
            // Lasts as long as the queue cannot be read: "no sales" would be a lie.
            Rectangle {
                objectName: "queueErrorBanner"
                visible: home.homeState.queueError !== ""
                width: parent.width
                height: visible ? queueErrorText.implicitHeight + 24 : 0
                radius: 12
                color: Qt.rgba(1, 0.09, 0.27, 0.12)
                border.color: Theme.redAccent
                Accessible.role: Accessible.AlertMessage
                Accessible.name: queueErrorText.text
                RowLayout {
                    anchors.fill: parent
                    anchors.margins: 12
                    spacing: 10
                    Icon { name: "error"; size: 22; iconColor: Theme.redAccent }
                    AppText {
                        id: queueErrorText
                        objectName: "queueErrorText"
                        Layout.fillWidth: true
                        wrapMode: Text.Wrap
                        text: home.homeState.queueError
                        size: 14
                        font.bold: true
                        color: Theme.redAccent
                    }
                }
            }
            AppText { text: qsTr("TODAY'S SUMMARY"); size: 16; font.weight: Font.Black; font.letterSpacing: Theme.tracking(1) }
            GridLayout {
                id: cards
                width: parent.width
                readonly property bool wide: home.width > 800
                columns: wide ? 4 : 2
                columnSpacing: 12; rowSpacing: 12
                Repeater {
                    model: [
                        { title: qsTr("Total Sales"), key: "totalSales", icon: "trending_up", green: false },
                        { title: qsTr("Collected"), key: "collected", icon: "account_balance_wallet", green: true },
                        { title: qsTr("Cash"), key: "cash", icon: "payments", green: false },
                        { title: qsTr("UPI / Card"), key: "upiCard", icon: "credit_card", green: false }
                    ]
                    delegate: Rectangle {
                        required property var modelData
                        Layout.fillWidth: true
                        Layout.preferredHeight: width / (cards.wide ? 2.2 : 1.5)
                        radius: 12
                        color: Theme.card
                        border.color: Theme.border
                        Column {
                            anchors.fill: parent
                            anchors.margins: 14
                            spacing: 6
                            Icon { name: modelData.icon; size: 22; iconColor: Theme.seed }
                            AppText { text: modelData.title; size: 13; color: Theme.subtext }
                            AppText {
                                objectName: "summary_" + modelData.key
                                text: home.homeState.summaryCards[modelData.key]
                                size: 20
                                font.weight: Font.Black
                                color: modelData.green ? Theme.seed : Theme.text
                            }
                        }
                    }
                }
            }
            AppText { text: qsTr("RECENT SALES (SWIPE TO DELETE)"); size: 16; font.weight: Font.Black; font.letterSpacing: Theme.tracking(1) }
            Item { width: 1; height: 2 }
        }

        footer: AppText {
            width: list.width - 40
            visible: list.count === 0
            height: visible ? 80 : 0
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            text: qsTr("No sales recorded today.")
            size: 14
            color: Theme.subtext
        }

        delegate: SwipeDelegate {
            id: row
            required property var modelData
            required property int index
            objectName: "saleRow" + index
            width: list.width - 40
            height: 76
            // Reached with Tab: Enter opens the receipt, Delete asks to delete the sale.
            focusPolicy: Qt.TabFocus
            Accessible.name: modelData.invoice + ", " + modelData.amountText + ", " + modelData.methodText + ", "
                             + (modelData.unreadable ? qsTr("Unreadable - kept, not sent") : modelData.timeText)
            Accessible.onPressAction: clicked()
            Keys.onReturnPressed: clicked()
            Keys.onEnterPressed: clicked()
            Keys.onDeletePressed: confirm.ask(row)
            leftPadding: 16
            rightPadding: 16
            topPadding: 0
            bottomPadding: 0

            background: Rectangle {
                radius: 12
                color: Theme.card
                border.width: row.visualFocus ? 3 : row.modelData.offline ? 1.5 : 1
                border.color: row.visualFocus ? Theme.text
                            : row.modelData.offline ? Theme.redAccent : Qt.rgba(0.06, 0.73, 0.51, 0.3)
            }
            contentItem: RowLayout {
                Column {
                    Layout.fillWidth: true
                    spacing: 4
                    AppText {
                        text: row.modelData.invoice
                        size: 16
                        font.weight: Font.Black
                        color: row.modelData.offline ? Theme.redAccent : Theme.text
                    }
                    Row {
                        spacing: 4
                        Icon { name: row.modelData.offline ? "cloud_off" : "schedule"; size: 14; iconColor: Theme.subtext }
                        AppText {
                            text: row.modelData.unreadable ? qsTr("Unreadable - kept, not sent") : row.modelData.timeText
                            size: 12
                            color: Theme.subtext
                        }
                    }
                }
                Column {
                    spacing: 4
                    AppText {
                        anchors.right: parent.right
                        text: row.modelData.amountText
                        size: 16
                        font.bold: true
                        color: Theme.seed
                    }
                    Rectangle {
                        anchors.right: parent.right
                        width: badge.implicitWidth + 12; height: badge.implicitHeight + 4; radius: 4
                        color: Qt.rgba(0.06, 0.73, 0.51, 0.15)
                        AppText { id: badge; anchors.centerIn: parent; text: row.modelData.methodText; size: 10; font.bold: true; color: Theme.seed }
                    }
                }
            }
            swipe.right: Rectangle {
                width: 90
                height: row.height
                anchors.right: parent.right
                radius: 12
                color: Theme.redAccent
                Icon { anchors.centerIn: parent; name: "delete"; iconColor: "white" }
            }
            swipe.onCompleted: confirm.ask(row)
            onClicked: receiptViewer.openWith(row.modelData.record)
        }
    }

    SaleReceiptDialog { id: receiptViewer }

    Dialog {
        id: confirm
        objectName: "deleteSaleDialog"
        // The sale it was opened for, copied: a reload (pull down, a sync) rebuilds the rows.
        property string rowId
        property string invoice
        property string amountText
        property Item row: null // the swiped row, to close its swipe; null once a reload destroyed it
        function ask(r) {
            row = r
            rowId = r.modelData.rowId
            invoice = r.modelData.invoice
            amountText = r.modelData.amountText
            open()
        }
        anchors.centerIn: parent
        width: Math.min(home.width - 32, 420)
        modal: true
        focus: true
        readonly property FocusReturn focusReturn: FocusReturn { popup: confirm }
        title: qsTr("DELETE SALE?")
        Material.accent: Theme.redAccent
        header: AppText {
            text: qsTr("DELETE SALE?")
            padding: 20
            size: 18
            font.weight: Font.Black
            color: Theme.redAccent
        }
        contentItem: Column {
            spacing: 12
            AppText {
                width: parent.width
                wrapMode: Text.Wrap
                text: qsTr("Are you sure you want to delete this sale? The product stock will be restored automatically.")
                size: 14
            }
            Rectangle {
                width: parent.width
                height: details.implicitHeight + 20
                radius: 8
                color: Theme.fieldFill
                Column {
                    id: details
                    anchors.fill: parent
                    anchors.margins: 10
                    AppText { objectName: "deleteSaleInvoice"; text: qsTr("Invoice: ") + confirm.invoice; size: 13 }
                    AppText { objectName: "deleteSaleAmount"; text: qsTr("Amount: ") + confirm.amountText; size: 13 }
                }
            }
        }
        footer: DialogButtonBox {
            DialogTextButton { objectName: "cancelDelete"; text: qsTr("CANCEL"); DialogButtonBox.buttonRole: DialogButtonBox.RejectRole }
            DialogTextButton { objectName: "confirmDelete"; text: qsTr("DELETE"); DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole }
        }
        onAccepted: home.homeState.deleteSale(rowId)
        onRejected: if (row) row.swipe.close()
    }

    // A dialog's text button; its label goes through AppText, as the control's own would round its font.
    component DialogTextButton: Button {
        Accessible.onPressAction: clicked()
        id: textButton
        flat: true
        Accessible.name: text
        Keys.onReturnPressed: clicked()
        Keys.onEnterPressed: clicked()
        FocusRing {}
        contentItem: AppText {
            text: textButton.text
            size: 14
            font.weight: Font.Medium
            color: !textButton.enabled ? textButton.Material.hintTextColor
                 : textButton.highlighted ? textButton.Material.accentColor : textButton.Material.foreground
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideRight
        }
    }
}
