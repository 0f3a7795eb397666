import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Kassora

// The restaurant's sales of the day: totals, order-type chips, the sales;
// a sale opens its receipt preview with REPRINT and DELETE. Pull down to reload.
Item {
    id: screen
    objectName: "resSalesHistoryScreen"
    readonly property color red: "#E53935"

    ResSalesHistoryState {
        id: historyState
        objectName: "resHistoryState"
        onSnackBar: (text, style, ms) => snackBar.show(text, style, ms)
        onShowPasscodeDialog: (saleId, index) => passcodeDialog.ask(saleId, index)
        onClosePasscodeDialog: passcodeDialog.close()
    }

    BusyIndicator {
        anchors.centerIn: parent
        visible: historyState.loading
        running: visible
        Material.accent: screen.red
        Accessible.name: qsTr("Loading sales history")
    }

    Item {
        id: page
        anchors.fill: parent

        ListView {
            id: list
            objectName: "resSalesList"
            anchors.fill: parent
            visible: !historyState.loading
            model: historyState.sales
            spacing: 10
            boundsBehavior: Flickable.DragOverBounds
            topMargin: 16; leftMargin: 16; rightMargin: 16; bottomMargin: 80
            onDragEnded: if (contentY < originY - topMargin - 70) historyState.fetchHistory()
            // Tab reads the page in order: the totals, the filter chips, then
            // each sale; the list itself takes no stop of its own (it would
            // bring its first row before the chips).
            activeFocusOnTab: false
            Keys.onPressed: (event) => {
                if (event.key === Qt.Key_F5) {
                    historyState.fetchHistory()
                    event.accepted = true
                }
            }

            header: Column {
                width: list.width - 32
                spacing: 14
                bottomPadding: 14

                Rectangle {
                    width: parent.width
                    implicitHeight: totals.implicitHeight + 32
                    radius: 16
                    color: Theme.card
                    border.color: Theme.border
                    ColumnLayout {
                        id: totals
                        anchors.fill: parent
                        anchors.margins: 16
                        spacing: 10
                        RowLayout {
                            Layout.fillWidth: true
                            AppText { Layout.fillWidth: true; text: qsTr("TODAY'S TOTALS"); size: 14; font.bold: true; font.letterSpacing: Theme.tracking(1); color: screen.red }
                            // The day's figures on the receipt printer.
                            Button {
                                objectName: "printDaySummary"
                                text: qsTr("PRINT DAY SUMMARY")
                                Accessible.name: text
                                Accessible.onPressAction: clicked()
                                flat: true
                                font.bold: true
                                Material.foreground: screen.red
                                enabled: !historyState.loading && !historyState.reprinting
                                onClicked: historyState.printDaySummary()
                                Keys.onReturnPressed: clicked()
                                Keys.onEnterPressed: clicked()
                            }
                        }
                        AppText {
                            objectName: "historyTotal"
                            text: historyState.totalText
                            size: 32
                            font.weight: Font.Black
                            Accessible.role: Accessible.StaticText
                            Accessible.name: qsTr("Today's total ") + text
                        }
                        RowLayout {
                            Layout.fillWidth: true
                            spacing: 10
                            Repeater {
                                model: historyState.boxes
                                Rectangle {
                                    required property var modelData
                                    objectName: "box_" + modelData.label
                                    Layout.fillWidth: true
                                    Layout.preferredWidth: 1
                                    implicitHeight: 64
                                    radius: 12
                                    color: Qt.alpha(modelData.color, 0.12)
                                    Accessible.role: Accessible.StaticText
                                    Accessible.name: modelData.label + " " + modelData.amountText
                                    Column {
                                        anchors.centerIn: parent
                                        spacing: 2
                                        AppText { anchors.horizontalCenter: parent.horizontalCenter; text: modelData.label; size: 12; font.bold: true; color: modelData.color }
                                        AppText { objectName: "boxAmount"; anchors.horizontalCenter: parent.horizontalCenter; text: modelData.amountText; size: 18; font.bold: true; color: modelData.color }
                                    }
                                }
                            }
                        }
                    }
                }

                Flickable {
                    width: parent.width
                    height: 40
                    contentWidth: chipRow.implicitWidth
                    flickableDirection: Flickable.HorizontalFlick
                    clip: true
                    Row {
                        id: chipRow
                        spacing: 8
                        Repeater {
                            model: historyState.chips
                            AbstractButton {
                                Accessible.onPressAction: clicked()
                                required property var modelData
                                objectName: "chip_" + modelData.name
                                text: modelData.label
                                height: 36
                                implicitWidth: chipText.implicitWidth + 32
                                focusPolicy: Qt.StrongFocus
                                Accessible.role: Accessible.Button
                                Accessible.name: modelData.label
                                Accessible.checkable: true
                                Accessible.checked: modelData.selected
                                onClicked: historyState.applyFilter(modelData.name)
                                Keys.onReturnPressed: clicked()
                                background: Rectangle {
                                    radius: 18
                                    color: parent.modelData.selected ? screen.red : Theme.card
                                    border.color: parent.visualFocus ? Theme.text : (parent.modelData.selected ? screen.red : Theme.border)
                                    border.width: parent.visualFocus ? 2 : 1
                                }
                                contentItem: AppText {
                                    id: chipText
                                    text: parent.text
                                    size: 14
                                    font.bold: parent.modelData.selected
                                    color: parent.modelData.selected ? "white" : Theme.text
                                    horizontalAlignment: Text.AlignHCenter
                                    verticalAlignment: Text.AlignVCenter
                                }
                            }
                        }
                    }
                }
            }

            delegate: ItemDelegate {
                Accessible.onPressAction: clicked()
                id: card
                required property var modelData
                required property int index
                objectName: "sale_" + index
                focusPolicy: Qt.StrongFocus
                // A row reached by Tab comes into view.
                onActiveFocusChanged: if (activeFocus) list.positionViewAtIndex(index, ListView.Contain)
                Keys.onReturnPressed: clicked()
                Keys.onEnterPressed: clicked()
                width: list.width - 32
                padding: 14
                Accessible.name: modelData.tableText + ", " + modelData.amountText + ", " + modelData.methodText + ", " + modelData.detailText
                onClicked: details.openFor(historyState.saleDetails(index, modelData.saleId))
                background: Rectangle {
                    radius: 14
                    color: Theme.card
                    border.color: card.visualFocus ? Theme.text : Theme.border
                    border.width: card.visualFocus ? 2 : 1
                }
                contentItem: RowLayout {
                    spacing: 12
                    Rectangle {
                        implicitWidth: 44; implicitHeight: 44; radius: 22
                        color: Qt.alpha(screen.red, 0.12)
                        Icon {
                            anchors.centerIn: parent
                            name: card.modelData.orderType === "Delivery" ? "two_wheeler"
                                : card.modelData.orderType === "Pickup" ? "shopping_bag" : "table_restaurant"
                            size: 22
                            iconColor: screen.red
                        }
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 4
                        RowLayout {
                            AppText { objectName: "saleTable"; Layout.fillWidth: true; text: card.modelData.tableText; size: 16; font.bold: true; elide: Text.ElideRight }
                            AppText { objectName: "saleAmount"; text: card.modelData.amountText; size: 16; font.bold: true }
                        }
                        RowLayout {
                            AppText { Layout.fillWidth: true; text: card.modelData.detailText; size: 12; color: Theme.subtext; elide: Text.ElideRight }
                            AppText { objectName: "saleMethod"; text: card.modelData.methodText; size: 12; font.bold: true; color: card.modelData.methodColor }
                        }
                    }
                }
            }
        }
    }

    // A sale's receipt preview, REPRINT and DELETE; acts on the sale it was opened for.
    Popup {
        id: details
        readonly property DialogTitle dialogTitle: DialogTitle { popup: details; title: qsTr("Sale ") + (details.sale.invoiceText || "") }
        readonly property FocusReturn focusReturn: FocusReturn { popup: details }
        objectName: "saleDetailsPopup"
        property var sale: ({})
        function openFor(saleView) {
            if (!saleView || saleView.saleId === undefined)
                return
            sale = saleView
            open()
            closeDetails.forceActiveFocus()
        }
        parent: Overlay.overlay
        Material.theme: Theme.dark ? Material.Dark : Material.Light
        Overlay.modal: BlurredBackdrop { id: blurred; source: blurred.topItem(screen) }
        anchors.centerIn: parent
        width: parent && parent.width > 600 ? 450 : (parent ? parent.width : 450)
        height: parent ? parent.height * 0.85 : 600
        modal: true
        focus: true
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
        padding: 0
        background: Rectangle { radius: 20; color: Theme.card }
        contentItem: ColumnLayout {
            spacing: 0
            RowLayout {
                Layout.fillWidth: true
                Layout.margins: 16
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 2
                    AppText { objectName: "detailsInvoice"; text: details.sale.invoiceText || ""; size: 12; color: Theme.subtext }
                    AppText { objectName: "detailsAmount"; text: details.sale.amountText || ""; size: 28; font.weight: Font.Black }
                    Rectangle {
                        implicitWidth: methodBadge.implicitWidth + 16; implicitHeight: 24; radius: 12
                        color: Qt.alpha(details.sale.methodColor || "#FF9800", 0.15)
                        AppText { id: methodBadge; anchors.centerIn: parent; text: details.sale.methodText || ""; size: 12; font.bold: true; color: details.sale.methodColor || "#FF9800" }
                    }
                }
                Item { Layout.fillWidth: true }
                ToolButton {
                    Accessible.onPressAction: clicked()
                    id: closeDetails
                    objectName: "detailsClose"
                    Keys.onReturnPressed: clicked()
                    Keys.onEnterPressed: clicked()
                    Accessible.name: qsTr("Close")
                    contentItem: Icon { name: "close"; iconColor: screen.red }
                    onClicked: details.close()
                }
            }
            Rectangle {
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.leftMargin: 16; Layout.rightMargin: 16
                radius: 8
                color: "#FAF8F2"
                Flickable {
                    anchors.fill: parent
                    anchors.margins: 12
                    contentHeight: preview.implicitHeight
                    contentWidth: preview.implicitWidth
                    clip: true
                    Text {
                        id: preview
                        objectName: "detailsPreview"
                        text: details.sale.preview || ""
                        textFormat: Text.PlainText
                        font.family: "Courier"
                        font.pixelSize: 14
                        lineHeight: 1.4
                        color: "black"
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }
                }
            }
            RowLayout {
                Layout.fillWidth: true
                Layout.margins: 16
                spacing: 12
                Button {
                    Accessible.onPressAction: clicked()
                    objectName: "detailsDelete"
                    Keys.onReturnPressed: clicked()
                    Keys.onEnterPressed: clicked()
                    Layout.fillWidth: true
                    text: qsTr("DELETE")
                    enabled: details.sale.saleId >= 0
                    highlighted: true
                    Material.accent: screen.red
                    font.bold: true
                    Accessible.name: text
                    contentItem: IconLabel { iconName: "delete"; label: parent.text }
                    onClicked: {
                        const saleId = details.sale.saleId
                        const index = details.sale.index
                        details.close()
                        confirmDelete.ask(saleId, index)
                    }
                }
                Button {
                    Accessible.onPressAction: clicked()
                    objectName: "detailsReprint"
                    Keys.onReturnPressed: clicked()
                    Keys.onEnterPressed: clicked()
                    Layout.fillWidth: true
                    text: qsTr("REPRINT")
                    highlighted: true
                    Material.accent: "black"
                    font.bold: true
                    Accessible.name: text
                    contentItem: IconLabel { iconName: "print"; label: parent.text }
                    onClicked: {
                        const saleId = details.sale.saleId
                        details.close()
                        historyState.reprint(saleId)
                    }
                }
            }
        }
    }

    // "Delete Sale?"
    Popup {
        id: confirmDelete
        readonly property DialogTitle dialogTitle: DialogTitle { popup: confirmDelete; title: qsTr("Delete Sale?") }
        readonly property FocusReturn focusReturn: FocusReturn { popup: confirmDelete }
        objectName: "confirmDeletePopup"
        property var saleId: -1
        property int index: -1
        function ask(id, at) {
            saleId = id
            index = at
            open()
            cancelDelete.forceActiveFocus()
        }
        parent: Overlay.overlay
        Material.theme: Theme.dark ? Material.Dark : Material.Light
        Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.5) }
        anchors.centerIn: parent
        width: parent && parent.width <= Theme.compactWidth ? parent.width - 24 : 380
        modal: true
        focus: true
        padding: 24
        background: Rectangle { radius: 16; color: Theme.card }
        contentItem: ColumnLayout {
            spacing: 14
            AppText { text: qsTr("Delete Sale?"); size: 20; font.bold: true; color: screen.red }
            AppText {
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                text: qsTr("This action cannot be undone. Are you sure you want to delete this invoice?")
                size: 15
            }
            RowLayout {
                Layout.alignment: Qt.AlignRight
                Button { id: cancelDelete; objectName: "cancelDelete"; text: qsTr("CANCEL"); flat: true; Accessible.name: text; Accessible.onPressAction: clicked(); onClicked: confirmDelete.close(); Keys.onReturnPressed: clicked(); Keys.onEnterPressed: clicked() }
                Button {
                    Accessible.onPressAction: clicked()
                    objectName: "confirmDeleteButton"
                    Keys.onReturnPressed: clicked()
                    Keys.onEnterPressed: clicked()
                    text: qsTr("DELETE")
                    highlighted: true
                    Material.accent: screen.red
                    font.bold: true
                    Accessible.name: text
                    onClicked: {
                        confirmDelete.close()
                        historyState.confirmDelete(confirmDelete.saleId, confirmDelete.index)
                    }
                }
            }
        }
    }

    // "Enter Passcode": four hidden digits before a delete.
    Popup {
        id: passcodeDialog
        readonly property DialogTitle dialogTitle: DialogTitle { popup: passcodeDialog; title: qsTr("Enter Passcode") }
        readonly property FocusReturn focusReturn: FocusReturn { popup: passcodeDialog }
        objectName: "passcodePopup"
        property var saleId: -1
        property int index: -1
        function ask(id, at) {
            saleId = id
            index = at
            passcodeField.text = ""
            open()
            passcodeField.forceActiveFocus()
        }
        parent: Overlay.overlay
        Material.theme: Theme.dark ? Material.Dark : Material.Light
        Material.accent: screen.red
        Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.5) }
        anchors.centerIn: parent
        width: parent && parent.width <= Theme.compactWidth ? parent.width - 24 : 380
        modal: true
        focus: true
        closePolicy: Popup.CloseOnEscape
        padding: 24
        background: Rectangle { radius: 16; color: Theme.card }
        contentItem: ColumnLayout {
            spacing: 14
            AppText { text: qsTr("Enter Passcode"); size: 20; font.bold: true }
            AppText { text: qsTr("A secure passcode is required to delete this sale."); size: 13; color: Theme.subtext; Layout.fillWidth: true; wrapMode: Text.Wrap }
            TextField {
                id: passcodeField
                objectName: "passcodeField"
                Layout.fillWidth: true
                echoMode: TextInput.Password
                passwordCharacter: "•"
                horizontalAlignment: TextInput.AlignHCenter
                font.pixelSize: 24
                font.letterSpacing: Theme.tracking(8)
                maximumLength: 4
                inputMethodHints: Qt.ImhDigitsOnly
                validator: RegularExpressionValidator { regularExpression: /[0-9]{0,4}/ }
                placeholderText: "••••"
                Accessible.name: qsTr("Passcode")
                // Its text reaches assistive technology only as bullets.
                SecretField { input: passcodeField; name: "Passcode" }
                onAccepted: verifyButton.clicked()
            }
            RowLayout {
                Layout.alignment: Qt.AlignRight
                Button {
                    Accessible.onPressAction: clicked()
                    objectName: "cancelPasscode"
                    Keys.onReturnPressed: clicked()
                    Keys.onEnterPressed: clicked()
                    text: qsTr("CANCEL")
                    flat: true
                    enabled: !historyState.verifying
                    Accessible.name: text
                    onClicked: passcodeDialog.close()
                }
                Button {
                    Accessible.onPressAction: clicked()
                    id: verifyButton
                    objectName: "verifyAndDelete"
                    Keys.onReturnPressed: clicked()
                    Keys.onEnterPressed: clicked()
                    enabled: !historyState.verifying
                    highlighted: true
                    Accessible.name: qsTr("VERIFY & DELETE")
                    // A plain text: a button's own text reads "&" as a shortcut mark.
                    contentItem: AppText {
                        text: historyState.verifying ? "" : qsTr("VERIFY & DELETE")
                        size: 14
                        font.bold: true
                        color: "white"
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                    }
                    onClicked: if (passcodeField.text !== "")
                                   historyState.verifyAndDelete(passcodeDialog.saleId, passcodeDialog.index, passcodeField.text)
                    BusyIndicator {
                        anchors.centerIn: parent
                        width: 20; height: 20
                        visible: historyState.verifying
                        running: visible
                        Material.accent: "white"
                    }
                }
            }
        }
    }

    SnackBar { id: snackBar }

    // An icon and a bold white word, for the dialog's filled buttons.
    component IconLabel: Item {
        property string iconName
        property string label
        implicitWidth: iconRow.implicitWidth
        implicitHeight: iconRow.implicitHeight
        Row {
            id: iconRow
            anchors.centerIn: parent
            spacing: 6
            Icon { name: parent.parent.iconName; size: 18; iconColor: "white" }
            AppText { text: parent.parent.label; size: 14; font.bold: true; color: "white"; anchors.verticalCenter: parent.verticalCenter }
        }
    }
}
