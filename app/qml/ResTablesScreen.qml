import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Kassora

// The "Tables" tab: open pickup and delivery orders, then the dine-in tables,
// kept current by the board's poll. A card opens its bill; the bill offers a
// swap. Dialogs name an entry by its key, never by its place in a grid.
Item {
    id: screen
    objectName: "resTablesScreen"
    readonly property color red: "#E53935"
    readonly property color green: "#2E7D32"
    readonly property bool narrow: width <= Theme.compactWidth
    readonly property int columns: width > 1200 ? 8 : width > 900 ? 6 : width > 600 ? 5 : 3

    ResTablesBoardState {
        id: board
        objectName: "resTablesState"
        onSnackBar: (text, style, ms) => snackBar.show(text, style, ms)
        onCloseCreateDialog: createDialog.close()
        onOpenPos: screen.posRequested()
        onCloseTableDialogs: {
            swapDialog.close()
            billDialog.close()
        }
    }

    // The tables board asks for the POS tab (TAKE ORDER, ADD ITEMS).
    signal posRequested()

    function openBill(entryKey) {
        const bill = board.billFor(entryKey)
        if (bill && bill.name !== undefined)
            billDialog.openFor(entryKey, bill)
        else if (bill && bill.empty) // the key is "<list>:<name>"
            freeTable.openFor(entryKey, entryKey.substring(entryKey.indexOf(":") + 1))
    }

    BusyIndicator {
        anchors.centerIn: parent
        visible: board.loading
        running: visible
        Material.accent: screen.red
        Accessible.name: qsTr("Loading tables")
    }

    Flickable {
        readonly property KeepFocusInView keepFocusInView: KeepFocusInView { flickable: page }
        id: page
        objectName: "tablesPage"
        anchors.fill: parent
        visible: !board.loading
        contentHeight: column.implicitHeight + 32 + 80
        boundsBehavior: Flickable.DragOverBounds
        onDragEnded: if (contentY < -70) board.loadTables()
        ScrollBar.vertical: ScrollBar {}

        ColumnLayout {
            id: column
            x: 16; y: 16
            width: page.width - 32
            spacing: 14

            RowLayout {
                Layout.fillWidth: true
                Icon { name: "takeout_dining"; size: 18; iconColor: screen.red }
                AppText { Layout.fillWidth: true; text: qsTr("ACTIVE DISPATCHES"); size: 12; font.weight: Font.Black; font.letterSpacing: Theme.tracking(1.5); color: screen.red }
                AbstractButton {
                    Accessible.onPressAction: clicked()
                    objectName: "newTableButton"
                    text: qsTr("NEW TABLE")
                    focusPolicy: Qt.StrongFocus
                    Accessible.role: Accessible.Button
                    Accessible.name: text
                    implicitWidth: newTableRow.implicitWidth + 20
                    implicitHeight: 30
                    onClicked: createDialog.openCreate()
                    Keys.onReturnPressed: clicked()
                    background: Rectangle {
                        radius: 15
                        color: Qt.alpha(screen.red, 0.12)
                        border.color: parent.visualFocus ? Theme.text : "transparent"
                    }
                    contentItem: Item {
                        Row {
                            id: newTableRow
                            anchors.centerIn: parent
                            spacing: 4
                            Icon { name: "add"; size: 16; iconColor: screen.red }
                            AppText { text: qsTr("NEW TABLE"); size: 12; font.bold: true; color: screen.red; anchors.verticalCenter: parent.verticalCenter }
                        }
                    }
                }
            }

            AppText {
                objectName: "noDispatches"
                visible: board.specialModel.count === 0
                text: qsTr("No active delivery or pickup orders.")
                size: 13
                font.italic: true
                color: Theme.subtext
            }
            CardGrid { objectName: "dispatchGrid"; visible: board.specialModel.count > 0; cards: board.specialModel; special: true }

            RowLayout {
                Layout.fillWidth: true
                Layout.topMargin: 8
                spacing: 12
                Rectangle { Layout.fillWidth: true; height: 1; color: Theme.border }
                AppText { text: qsTr("DINE-IN TABLES"); size: 12; font.weight: Font.Black; font.letterSpacing: Theme.tracking(2); color: Theme.subtext }
                Rectangle { Layout.fillWidth: true; height: 1; color: Theme.border }
            }

            AppText {
                objectName: "noTables"
                Layout.alignment: Qt.AlignHCenter
                visible: board.dineInModel.count === 0
                text: qsTr("No tables configured.")
                size: 13
                color: Theme.subtext
            }
            CardGrid { objectName: "tableGrid"; visible: board.dineInModel.count > 0; cards: board.dineInModel; special: false }
        }
    }

    // The bill of one table or order, as it was when opened.
    Popup {
        id: billDialog
        readonly property DialogTitle dialogTitle: DialogTitle { popup: billDialog; title: qsTr("Bill of ") + (billDialog.bill.name || "") }
        readonly property FocusReturn focusReturn: FocusReturn { popup: billDialog }
        objectName: "billPopup"
        property string entryKey
        property var bill: ({})
        function openFor(key, content) {
            entryKey = key
            bill = content
            open()
            closeBill.forceActiveFocus()
        }
        parent: Overlay.overlay
        Material.theme: Theme.dark ? Material.Dark : Material.Light
        Overlay.modal: BlurredBackdrop { id: billBackdrop; source: billBackdrop.topItem(screen); deviation: 15 }
        anchors.centerIn: parent
        width: parent ? (parent.width > 600 ? 500 : parent.width - 16) : 500
        height: parent ? parent.height * 0.75 : 500
        modal: true
        focus: true
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
        padding: 0
        background: Rectangle { radius: 30; color: Theme.dark ? Qt.rgba(0.07, 0.08, 0.09, 0.85) : Qt.rgba(1, 1, 1, 0.9) }
        contentItem: ColumnLayout {
            spacing: 0
            RowLayout {
                Layout.fillWidth: true
                Layout.margins: 20
                spacing: 12
                Icon { name: "receipt_long"; size: 28; iconColor: screen.red }
                ColumnLayout {
                    spacing: 2
                    AppText { text: billDialog.bill.floorText || ""; size: 10; font.bold: true; font.letterSpacing: Theme.tracking(1); color: screen.red }
                    RowLayout {
                        spacing: 10
                        AppText { objectName: "billName"; text: billDialog.bill.name || ""; size: 22; font.weight: Font.Black }
                        AbstractButton {
                            Accessible.onPressAction: clicked()
                            objectName: "billSwap"
                            text: qsTr("SWAP")
                            focusPolicy: Qt.StrongFocus
                            Accessible.role: Accessible.Button
                            Accessible.name: qsTr("Swap ") + (billDialog.bill.name || "")
                            implicitWidth: swapRow.implicitWidth + 16
                            implicitHeight: 26
                            onClicked: swapDialog.openFor(billDialog.entryKey)
                            Keys.onReturnPressed: clicked()
                            background: Rectangle { radius: 13; color: Qt.alpha(Theme.orange, 0.15); border.color: parent.visualFocus ? Theme.text : "transparent" }
                            contentItem: Item {
                                Row {
                                    id: swapRow
                                    anchors.centerIn: parent
                                    spacing: 4
                                    Icon { name: "swap_horiz"; size: 14; iconColor: Theme.orange }
                                    AppText { text: qsTr("SWAP"); size: 11; font.bold: true; color: Theme.orange; anchors.verticalCenter: parent.verticalCenter }
                                }
                            }
                        }
                    }
                }
                Item { Layout.fillWidth: true }
                ToolButton {
                    Accessible.onPressAction: clicked()
                    id: closeBill
                    objectName: "billClose"
                    Keys.onReturnPressed: clicked()
                    Keys.onEnterPressed: clicked()
                    Accessible.name: qsTr("Close")
                    contentItem: Icon { name: "close"; iconColor: screen.red }
                    onClicked: billDialog.close()
                }
            }
            Rectangle { Layout.fillWidth: true; height: 3; color: screen.red }
            ListView {
                id: billLines
                readonly property KeepFocusInView keepFocusInView: KeepFocusInView { flickable: billLines }
                objectName: "billLines"
                Layout.fillWidth: true
                Layout.fillHeight: true
                clip: true
                model: billDialog.bill.lines || []
                delegate: ColumnLayout {
                    required property var modelData
                    required property int index
                    width: ListView.view.width
                    spacing: 0
                    RowLayout {
                        Layout.fillWidth: true
                        Layout.margins: 14
                        spacing: 12
                        Rectangle {
                            implicitWidth: qtyBadge.implicitWidth + 14; implicitHeight: 30; radius: 8
                            color: Qt.alpha(screen.red, 0.12)
                            AppText { id: qtyBadge; objectName: "billLineQty"; anchors.centerIn: parent; text: modelData.qtyText; size: 14; font.weight: Font.Black; color: screen.red }
                        }
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 2
                            AppText { Layout.fillWidth: true; text: modelData.name; size: 16; font.bold: true; wrapMode: Text.Wrap }
                            AppText { visible: modelData.notes !== ""; text: "* " + modelData.notes; size: 12; font.italic: true; color: Theme.orange }
                            AppText { text: modelData.unitText; size: 12; color: Theme.subtext }
                        }
                        AppText { objectName: "billLineAmount"; text: modelData.amountText; size: 16; font.weight: Font.Black }
                    }
                    Rectangle { Layout.fillWidth: true; height: 1; color: Theme.border }
                }
            }
            Rectangle {
                Layout.fillWidth: true
                implicitHeight: footer.implicitHeight + 40
                radius: 30
                color: Theme.dark ? Qt.rgba(1, 1, 1, 0.05) : Qt.rgba(0, 0, 0, 0.03)
                ColumnLayout {
                    id: footer
                    anchors.fill: parent
                    anchors.margins: 20
                    spacing: 0
                    BillRow { objectName: "billSubtotal"; label: qsTr("Subtotal"); value: billDialog.bill.subtotalText || "" }
                    BillRow { objectName: "billTaxes"; visible: (billDialog.bill.taxesText || "") !== ""; label: qsTr("Taxes"); value: billDialog.bill.taxesText || "" }
                    Rectangle { Layout.fillWidth: true; Layout.bottomMargin: 8; height: 1; color: Theme.border }
                    RowLayout {
                        Layout.fillWidth: true
                        AppText { Layout.fillWidth: true; text: qsTr("TOTAL AMOUNT"); size: 18; font.weight: Font.Black; color: screen.red }
                        AppText { objectName: "billTotal"; text: billDialog.bill.totalText || ""; size: 24; font.weight: Font.Black; color: screen.red }
                    }
                    // More dishes for this table: the POS tab opens on it.
                    Button {
                        objectName: "billAddItems"
                        Layout.fillWidth: true
                        Layout.topMargin: 12
                        text: qsTr("ADD ITEMS")
                        Accessible.name: qsTr("Add items to ") + (billDialog.bill.name || "")
                        Accessible.onPressAction: clicked()
                        highlighted: true
                        Material.accent: screen.red
                        font.bold: true
                        onClicked: {
                            billDialog.close()
                            board.orderAt(billDialog.entryKey)
                        }
                        Keys.onReturnPressed: clicked()
                        Keys.onEnterPressed: clicked()
                    }
                }
            }
        }
    }

    // A free table: TAKE ORDER opens the POS tab on it.
    Popup {
        id: freeTable
        readonly property DialogTitle dialogTitle: DialogTitle { popup: freeTable; title: freeTable.name + qsTr(" is free") }
        readonly property FocusReturn focusReturn: FocusReturn { popup: freeTable }
        objectName: "freeTablePopup"
        property string entryKey
        property string name
        function openFor(key, tableName) {
            entryKey = key
            name = tableName
            open()
            takeOrder.forceActiveFocus()
        }
        parent: Overlay.overlay
        Material.theme: Theme.dark ? Material.Dark : Material.Light
        Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.5) }
        anchors.centerIn: parent
        width: parent && parent.width <= Theme.compactWidth ? parent.width - 24 : 360
        modal: true
        focus: true
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
        padding: 24
        background: Rectangle { radius: 20; color: Theme.card }
        contentItem: ColumnLayout {
            spacing: 12
            RowLayout {
                spacing: 10
                Icon { name: "table_restaurant"; size: 28; iconColor: screen.red }
                AppText { objectName: "freeTableName"; text: freeTable.name; size: 22; font.weight: Font.Black }
            }
            AppText { text: qsTr("Table is empty."); size: 15; color: Theme.subtext }
            RowLayout {
                Layout.fillWidth: true
                Button {
                    objectName: "freeTableClose"
                    Layout.fillWidth: true
                    text: qsTr("CLOSE")
                    flat: true
                    Accessible.name: text
                    Accessible.onPressAction: clicked()
                    onClicked: freeTable.close()
                    Keys.onReturnPressed: clicked()
                    Keys.onEnterPressed: clicked()
                }
                Button {
                    id: takeOrder
                    objectName: "takeOrder"
                    Layout.fillWidth: true
                    text: qsTr("TAKE ORDER")
                    Accessible.name: qsTr("Take order at ") + freeTable.name
                    Accessible.onPressAction: clicked()
                    highlighted: true
                    Material.accent: screen.red
                    font.bold: true
                    onClicked: {
                        freeTable.close()
                        board.orderAt(freeTable.entryKey)
                    }
                    Keys.onReturnPressed: clicked()
                    Keys.onEnterPressed: clicked()
                }
            }
        }
    }

    // "Select Table to Swap"
    Popup {
        id: swapDialog
        readonly property DialogTitle dialogTitle: DialogTitle { popup: swapDialog; title: qsTr("Select Table to Swap") }
        readonly property FocusReturn focusReturn: FocusReturn { popup: swapDialog }
        objectName: "boardSwapPopup"
        property string sourceKey
        property var candidates: []
        function openFor(key) {
            sourceKey = key
            candidates = board.swapCandidates(key)
            open()
            cancelSwap.forceActiveFocus()
        }
        parent: Overlay.overlay
        Material.theme: Material.Light
        Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.5) }
        anchors.centerIn: parent
        width: parent && parent.width <= Theme.compactWidth ? parent.width - 24 : 380
        modal: true
        focus: true
        padding: 20
        background: Rectangle { radius: 20; color: "white" }
        contentItem: ColumnLayout {
            spacing: 10
            AppText { text: qsTr("Select Table to Swap"); size: 18; font.weight: Font.Black; color: "black" }
            ListView {
                id: swapChoices
                readonly property KeepFocusInView keepFocusInView: KeepFocusInView { flickable: swapChoices }
                Layout.fillWidth: true
                Layout.preferredHeight: 350
                clip: true
                model: swapDialog.candidates
                delegate: ItemDelegate {
                    Accessible.onPressAction: clicked()
                    required property var modelData
                    required property int index
                    objectName: "swapTarget_" + modelData.name
                    focusPolicy: Qt.TabFocus
                    Keys.onReturnPressed: clicked()
                    Keys.onEnterPressed: clicked()
                    width: ListView.view.width
                    Accessible.name: modelData.name + (modelData.occupied ? qsTr(", Occupied") : "")
                    onClicked: board.swapTo(swapDialog.sourceKey, modelData.targetKey)
                    contentItem: RowLayout {
                        spacing: 12
                        Icon {
                            name: parent.parent.modelData.icon === "delivery" ? "two_wheeler"
                                : parent.parent.modelData.icon === "pickup" ? "shopping_bag" : "table_restaurant"
                            size: 22
                            iconColor: screen.red
                        }
                        AppText { Layout.fillWidth: true; text: parent.parent.modelData.name; size: 15; font.bold: true; color: "black" }
                        Rectangle {
                            visible: parent.parent.modelData.occupied
                            implicitWidth: occupiedText.implicitWidth + 14; implicitHeight: 22; radius: 11
                            color: Qt.alpha(Theme.orange, 0.15)
                            AppText { id: occupiedText; anchors.centerIn: parent; text: qsTr("Occupied"); size: 11; font.bold: true; color: Theme.orange }
                        }
                        Icon { visible: !parent.parent.modelData.occupied; name: "arrow_forward_ios"; size: 16; iconColor: "#9E9E9E" }
                    }
                }
            }
            Button {
                Accessible.onPressAction: clicked()
                id: cancelSwap
                objectName: "cancelSwap"
                Keys.onReturnPressed: clicked()
                Keys.onEnterPressed: clicked()
                Layout.alignment: Qt.AlignRight
                text: qsTr("CANCEL")
                flat: true
                Accessible.name: text
                onClicked: swapDialog.close()
            }
        }
    }

    // "Create New Table"
    Popup {
        id: createDialog
        readonly property DialogTitle dialogTitle: DialogTitle { popup: createDialog; title: qsTr("Create New Table") }
        readonly property FocusReturn focusReturn: FocusReturn { popup: createDialog }
        objectName: "createTablePopup"
        function openCreate() {
            tableName.text = ""
            floorName.text = "Main Floor"
            open()
            tableName.forceActiveFocus()
        }
        parent: Overlay.overlay
        Material.theme: Theme.dark ? Material.Dark : Material.Light
        Material.accent: screen.red
        Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.5) }
        anchors.centerIn: parent
        width: parent && parent.width <= Theme.compactWidth ? parent.width - 24 : 380
        modal: true
        focus: true
        padding: 24
        background: Rectangle { radius: 16; color: Theme.card }
        contentItem: ColumnLayout {
            spacing: 14
            AppText { text: qsTr("Create New Table"); size: 20; font.weight: Font.Black }
            // Labels stay visible once a field holds text.
            AppText { text: qsTr("Table Name (e.g. T-12)"); size: 12; color: Theme.subtext; Layout.bottomMargin: -12 }
            TextField {
                id: tableName
                objectName: "newTableName"
                Layout.fillWidth: true
                Accessible.name: qsTr("Table Name (e.g. T-12)")
                onAccepted: floorName.forceActiveFocus()
            }
            AppText { text: qsTr("Floor Area (e.g. Balcony)"); size: 12; color: Theme.subtext; Layout.bottomMargin: -12 }
            TextField {
                id: floorName
                objectName: "newTableFloor"
                Layout.fillWidth: true
                Accessible.name: qsTr("Floor Area (e.g. Balcony)")
                onAccepted: createButton.clicked()
            }
            RowLayout {
                Layout.alignment: Qt.AlignRight
                Button {
                    Accessible.onPressAction: clicked()
                    objectName: "cancelCreate"
                    Keys.onReturnPressed: clicked()
                    Keys.onEnterPressed: clicked()
                    text: qsTr("CANCEL")
                    flat: true
                    Material.foreground: Theme.subtext
                    Accessible.name: text
                    onClicked: createDialog.close()
                }
                Button {
                    Accessible.onPressAction: clicked()
                    id: createButton
                    objectName: "createTableButton"
                    Keys.onReturnPressed: clicked()
                    Keys.onEnterPressed: clicked()
                    text: board.submitting ? "" : qsTr("CREATE")
                    enabled: !board.submitting
                    highlighted: true
                    font.bold: true
                    Accessible.name: qsTr("CREATE")
                    onClicked: board.createTable(tableName.text, floorName.text)
                    BusyIndicator {
                        anchors.centerIn: parent
                        width: 20; height: 20
                        visible: board.submitting
                        running: visible
                        Material.accent: "white"
                    }
                }
            }
        }
    }

    SnackBar { id: snackBar }

    // One section's cards, `columns` to a row; square at every width (a taller card
    // on a narrow window only held more empty space).
    component CardGrid: Grid {
        id: grid
        property var cards: null
        property bool special: false
        columns: screen.columns
        columnSpacing: 12
        rowSpacing: 12
        // From the page, not from the grid, whose size follows its cards.
        readonly property real cellWidth: (page.width - 32 - (columns - 1) * columnSpacing) / columns
        Repeater {
            model: grid.cards
            TableCard {
                required property var cardData
                entry: cardData
                special: grid.special
                width: grid.cellWidth
                height: grid.cellWidth
            }
        }
    }

    component TableCard: AbstractButton {
        Accessible.onPressAction: clicked()
        id: card
        property var entry: ({})
        property bool special: false
        objectName: "table_" + entry.name
        focusPolicy: Qt.StrongFocus
        Accessible.role: Accessible.Button
        Accessible.name: entry.name + (entry.occupied ? qsTr(", booked, ") + entry.totalText : qsTr(", empty"))
        onClicked: screen.openBill(entry.entryKey)
        Keys.onReturnPressed: clicked()
        background: Rectangle {
            radius: 16
            color: card.entry.occupied ? Qt.alpha(screen.green, Theme.dark ? 0.25 : 0.1) : (Theme.dark ? "#0B0D10" : "white")
            border.width: card.visualFocus ? 3 : (card.entry.occupied ? 2 : 1)
            border.color: card.visualFocus ? Theme.text : (card.entry.occupied ? screen.green : Qt.alpha(Theme.subtext, 0.25))
        }
        contentItem: ColumnLayout {
            spacing: 4
            Icon {
                Layout.alignment: Qt.AlignHCenter
                name: card.special ? "shopping_bag" : "table_restaurant"
                size: screen.narrow ? 20 : 26
                iconColor: card.entry.occupied ? screen.green : Theme.subtext
            }
            AppText {
                Layout.fillWidth: true
                text: card.entry.name
                size: screen.narrow ? 12 : 14
                font.weight: Font.Black
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
            }
            AppText {
                Layout.alignment: Qt.AlignHCenter
                visible: !card.entry.occupied
                text: qsTr("Empty")
                size: 11
                font.italic: true
                color: Theme.subtext
            }
            RowLayout {
                visible: card.entry.occupied
                Layout.alignment: Qt.AlignHCenter
                spacing: 4
                ToolButton {
                    Accessible.onPressAction: clicked()
                    objectName: "eye_" + card.entry.name
                    Keys.onReturnPressed: clicked()
                    Keys.onEnterPressed: clicked()
                    implicitWidth: 28; implicitHeight: 28
                    padding: 0
                    Accessible.name: qsTr("Show bill of ") + card.entry.name
                    contentItem: Icon { name: "visibility"; size: 16; iconColor: screen.green }
                    onClicked: screen.openBill(card.entry.entryKey)
                }
                AppText { text: qsTr("BOOKED"); size: screen.narrow ? 8 : 10; font.weight: Font.Black; font.letterSpacing: Theme.tracking(1); color: screen.green }
                Rectangle {
                    implicitWidth: totalText.implicitWidth + 12; implicitHeight: 20; radius: 10
                    color: screen.green
                    AppText { id: totalText; objectName: "cardTotal"; anchors.centerIn: parent; text: card.entry.totalText; size: 11; font.bold: true; color: "white" }
                }
            }
        }
    }

    component BillRow: RowLayout {
        property string label
        property string value
        Layout.fillWidth: true
        Layout.bottomMargin: 8
        AppText { Layout.fillWidth: true; text: parent.label; font.bold: true; color: Theme.dark ? "#BDBDBD" : "#757575" }
        AppText { objectName: "value"; text: parent.value; font.bold: true; color: Theme.dark ? "white" : "black" }
    }
}
