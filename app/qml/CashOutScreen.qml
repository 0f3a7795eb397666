import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Kassora

// The Cash Out tab: the drawer's cash, the transfer form and today's
// transfers; pull down to reload. Every rule lives in CashOutScreenState.
Item {
    id: screen
    objectName: "cashOutTab"

    property var pendingSnacks: []

    // Messages wait for the one on screen: the over-cash warning is followed
    // by the outcome.
    function showSnack(text, style, ms) {
        if (snackBar.visible)
            pendingSnacks.push({ text: text, style: style, ms: ms })
        else
            snackBar.show(text, style, ms)
    }

    CashOutScreenState {
        id: cashState
        onSnackBar: (text, style, ms) => screen.showSnack(text, style, ms)
    }

    BusyIndicator {
        objectName: "cashOutProgress"
        anchors.centerIn: parent
        visible: cashState.loading
        running: visible
        Material.accent: Theme.seed
    }

    component Heading: AppText {
        size: 16
        font.weight: Font.Black
        font.letterSpacing: Theme.tracking(1)
    }

    ListView {
        readonly property KeepFocusInView keepFocusInView: KeepFocusInView { flickable: list }
        id: list
        objectName: "transfersList"
        anchors.fill: parent
        visible: !cashState.loading
        model: cashState.logs
        spacing: 8
        boundsBehavior: Flickable.DragOverBounds
        flickableDirection: Flickable.VerticalFlick
        topMargin: 20; bottomMargin: 20; leftMargin: 20; rightMargin: 20
        onDragEnded: if (contentY < originY - topMargin - 70) cashState.fetchStats()

        header: ColumnLayout {
            width: list.width - 40
            spacing: 12

            Heading { text: qsTr("AVAILABLE CASH") }
            Rectangle {
                Layout.fillWidth: true
                Layout.preferredHeight: drawerColumn.implicitHeight + 36
                radius: 12
                color: Theme.card
                border.color: Qt.rgba(0.06, 0.73, 0.51, 0.3)
                Column {
                    id: drawerColumn
                    anchors.centerIn: parent
                    spacing: 6
                    AppText {
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: qsTr("IN DRAWER")
                        size: 13
                        font.bold: true
                        font.letterSpacing: Theme.tracking(1)
                        color: Theme.subtext
                    }
                    AppText {
                        objectName: "drawerCash"
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: cashState.cashText
                        size: 36
                        font.weight: Font.Black
                        color: Theme.seed
                    }
                }
            }

            Heading { Layout.topMargin: 8; text: qsTr("RECORD CASH OUT") }
            LoginField {
                objectName: "cashAmountField"
                Accessible.name: qsTr("Cash out amount (₹)")
                Layout.fillWidth: true
                iconName: "currency_rupee"
                placeholderText: "0.00"
                inputMethodHints: Qt.ImhFormattedNumbersOnly
                text: cashState.amountText
                onTextEdited: cashState.amountText = text
            }
            LoginField {
                objectName: "cashRemarksField"
                Layout.fillWidth: true
                iconName: "notes"
                placeholderText: qsTr("Remarks (e.g. Bank Deposit, Expenses)")
                text: cashState.remarksText
                onTextEdited: cashState.remarksText = text
            }
            Button {
                Accessible.onPressAction: clicked()
                objectName: "confirmTransferButton"
                Layout.fillWidth: true
                Layout.preferredHeight: 60
                highlighted: true
                enabled: !cashState.submitting
                Material.accent: Theme.seed
                Accessible.name: qsTr("CONFIRM TRANSFER")
                onClicked: cashState.submitCashOut()
                Keys.onReturnPressed: clicked()
                Keys.onEnterPressed: clicked()
                FocusRing {}
                contentItem: Item {
                    AppText {
                        anchors.centerIn: parent
                        visible: !cashState.submitting
                        text: qsTr("CONFIRM TRANSFER")
                        size: 17
                        font.weight: Font.Black
                        font.letterSpacing: Theme.tracking(1)
                        color: "white"
                    }
                    BusyIndicator {
                        anchors.centerIn: parent
                        width: 32
                        height: 32
                        visible: cashState.submitting
                        running: visible
                        Material.accent: "white"
                    }
                }
            }

            Heading { Layout.topMargin: 8; text: qsTr("HISTORY") }
            Item { Layout.preferredHeight: 2 }
        }

        footer: AppText {
            objectName: "noTransfers"
            width: list.width - 40
            visible: list.count === 0
            height: visible ? 80 : 0
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            text: qsTr("No transfers recorded today.")
            size: 14
            color: Theme.subtext
        }

        delegate: Rectangle {
            id: row
            required property var modelData
            required property int index
            objectName: "transferRow" + index
            width: list.width - 40
            height: 68
            radius: 12
            color: Theme.card
            border.color: Theme.border
            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: 16
                anchors.rightMargin: 16
                spacing: 12
                Column {
                    Layout.fillWidth: true
                    spacing: 4
                    AppText {
                        width: parent.width
                        text: row.modelData.remarks
                        size: 15
                        font.bold: true
                        maximumLineCount: 1
                        elide: Text.ElideRight
                    }
                    AppText { text: row.modelData.timeText; size: 12; color: Theme.subtext }
                }
                AppText {
                    text: row.modelData.amountText
                    size: 16
                    font.weight: Font.Black
                    color: Theme.redAccent
                }
            }
        }
    }

    SnackBar { id: snackBar }
    Connections {
        target: snackBar
        function onVisibleChanged() {
            if (!snackBar.visible && screen.pendingSnacks.length > 0) {
                const next = screen.pendingSnacks.shift()
                snackBar.show(next.text, next.style, next.ms)
            }
        }
    }
}
