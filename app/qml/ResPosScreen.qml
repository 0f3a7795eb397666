import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Kassora

// The restaurant ordering screen: search, the slot pills (delivery, pickup,
// open orders, tables), categories, the dish grid with quick add and remove,
// the variant dialog and the kitchen-ticket check mark. Every rule lives in
// ResPosScreenState; dishes are named by their key, never by a grid row.
Page {
    id: screen
    objectName: "resPosScreen"

    readonly property color red: "#E53935"
    readonly property color booked: "#2E7D32"
    readonly property real windowWidth: Window.width > 0 ? Window.width : width
    readonly property bool compact: windowWidth <= Theme.compactWidth
    readonly property int columns: windowWidth > 1400 ? 10
                                 : windowWidth > 1100 ? 8
                                 : windowWidth > 800 ? 6
                                 : windowWidth > 600 ? 5
                                 : 3
    property alias screenState: posState

    // The cart and the printer settings open from the app bar; their dialogs
    // come with checkout and printing.
    signal cartRequested()
    signal printerSettingsRequested()

    ResPosScreenState {
        id: posState
        objectName: "resPosState"
        onSnackBar: (text, style, ms) => snackBar.show(text, style, ms)
        onShowVariantModal: (key, name, cards, initial) => variantDialog.openFor(key, name, cards, initial)
        onShowErrorModal: (message) => messageDialog.show(message, false)
        onShowKotPrinterChoice: (printers) => kotChoice.offer(printers)
        onShowKotSuccess: (items, printerName) => kotSent.show(items, printerName)
        onCloseCartModal: cartDialog.close()
        onShowCustomerModal: customerSheet.openSheet()
        onCustomerChosen: {
            customerSheet.close()
            cartDialog.openCart()
        }
        onShowReceiptDialog: (receipt) => receiptDialog.openWith(receipt)
        onCloseReceiptDialog: receiptDialog.close()
        onShowSuccessModal: messageDialog.show("Bill sent to printer.", true)
    }

    background: Rectangle { color: Theme.background }
    // A tap outside any control takes the keyboard focus from the search field.
    focusPolicy: Qt.ClickFocus

    header: ToolBar {
        objectName: "resPosAppBar"
        Material.elevation: 0
        background: Rectangle {
            color: Theme.surface
            Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: Theme.border }
        }
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 16
            anchors.rightMargin: 8
            spacing: 4

            AppText {
                objectName: "resPosTitle"
                visible: !posState.isSearching
                Layout.fillWidth: true
                text: "POS"
                size: 20
                font.weight: Font.Black
                font.letterSpacing: 1
                color: screen.red
            }
            AppTextField {
                id: searchField
                objectName: "resSearchField"
                visible: posState.isSearching
                Layout.fillWidth: true
                Accessible.name: "Search product"
                placeholderText: "Search product..."
                size: 16
                color: Theme.text
                Material.accent: screen.red
                onTextEdited: posState.searchQuery = text
                Keys.onEscapePressed: screen.closeSearch()
            }
            ToolButton {
                Accessible.onPressAction: clicked()
                objectName: "resSearchButton"
                Keys.onReturnPressed: clicked()
                Keys.onEnterPressed: clicked()
                Accessible.name: posState.isSearching ? "Close search" : "Search"
                contentItem: Icon { name: posState.isSearching ? "close" : "search"; iconColor: Theme.text }
                onClicked: posState.isSearching ? screen.closeSearch() : screen.openSearch()
            }
            AppText {
                objectName: "offlineLabel"
                visible: !posState.online
                text: "OFFLINE"
                size: 13
                font.bold: true
                font.letterSpacing: 1
                color: Theme.redAccent
            }
            ToolButton {
                Accessible.onPressAction: clicked()
                objectName: "printerButton"
                Keys.onReturnPressed: clicked()
                Keys.onEnterPressed: clicked()
                Accessible.name: "Printer settings"
                contentItem: Icon { name: "print"; iconColor: Theme.text }
                onClicked: {
                    printerSettings.open()
                    screen.printerSettingsRequested()
                }
            }
            ToolButton {
                Accessible.onPressAction: clicked()
                objectName: "cartButton"
                Keys.onReturnPressed: clicked()
                Keys.onEnterPressed: clicked()
                Accessible.name: posState.totalItems > 0 ? "Cart, " + posState.totalItems + " items" : "Cart"
                contentItem: Item {
                    implicitWidth: 24
                    implicitHeight: 24
                    Icon { anchors.centerIn: parent; name: "shopping_cart"; iconColor: Theme.text }
                    Rectangle {
                        objectName: "cartBadge"
                        visible: posState.totalItems > 0
                        x: parent.width - width / 2
                        y: -height / 2
                        width: Math.max(18, badgeText.implicitWidth + 8)
                        height: 18
                        radius: 9
                        color: screen.red
                        AppText {
                            id: badgeText
                            objectName: "cartBadgeText"
                            anchors.centerIn: parent
                            text: posState.totalItems
                            size: 11
                            font.bold: true
                            color: "white"
                        }
                    }
                }
                onClicked: {
                    cartDialog.openCart()
                    screen.cartRequested()
                }
            }
        }
    }

    function openSearch() {
        posState.isSearching = true
        searchField.text = ""
        searchField.forceActiveFocus()
    }

    function closeSearch() {
        searchField.text = ""
        posState.isSearching = false
        screen.forceActiveFocus()
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        // Delivery and Pickup, then the open orders, then the tables.
        SideScroller {
            id: slotRow
            objectName: "slotRow"
            Layout.fillWidth: true
            Layout.preferredHeight: 64
            contentWidth: slotContent.width + 24
            Row {
                id: slotContent
                x: 12
                height: slotRow.height
                spacing: 10
                ActionPill { objectName: "deliveryAction"; label: "Delivery"; iconName: "two_wheeler" }
                ActionPill { objectName: "pickupAction"; label: "Pickup"; iconName: "shopping_bag" }
                Rectangle {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 1
                    height: 30
                    color: Theme.border
                }
                Repeater {
                    model: posState.orderPills
                    SlotPill {
                        required property string modelData
                        slotKey: modelData
                        iconName: modelData.startsWith("Delivery") ? "two_wheeler" : "shopping_bag"
                    }
                }
                Repeater {
                    model: posState.tablePills
                    SlotPill {
                        required property string modelData
                        slotKey: modelData
                        iconName: "table_restaurant"
                    }
                }
            }
        }

        // "All Categories" first; the others are revealed beside it while expanded.
        Item {
            id: categoryBar
            Layout.fillWidth: true
            Layout.preferredHeight: 52
            Item {
                objectName: "resCategoryReveal"
                // 0 collapsed, 1 expanded; only the toggle is animated.
                property real reveal: posState.categoriesExpanded ? 1 : 0
                Behavior on reveal { NumberAnimation { duration: 300; easing.type: Easing.InOutQuad } }
                readonly property real collapsedWidth: Math.min(categoryBar.width, allPill.width + 24)
                height: parent.height
                width: collapsedWidth + (categoryBar.width - collapsedWidth) * reveal
                clip: true

                SideScroller {
                    id: categoryRow
                    objectName: "resCategoryRow"
                    width: categoryBar.width
                    height: parent.height
                    contentWidth: categoryContent.width + 24
                    Row {
                        id: categoryContent
                        x: 12
                        height: categoryRow.height
                        spacing: 8
                        CategoryPill {
                            id: allPill
                            objectName: "resCategoryAll"
                            label: "All Categories"
                            arrow: posState.categoriesExpanded ? "arrow_back" : "arrow_forward"
                            selected: posState.selectedCategory === "All"
                            onClicked: posState.tapAllCategories()
                        }
                        Repeater {
                            model: posState.categoriesExpanded ? posState.categories : []
                            CategoryPill {
                                required property string modelData
                                objectName: "resCategory_" + modelData
                                label: modelData
                                selected: posState.selectedCategory === modelData
                                onClicked: posState.selectCategory(modelData)
                            }
                        }
                    }
                }
            }
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            BusyIndicator {
                objectName: "resPosProgress"
                anchors.centerIn: parent
                visible: posState.loading
                running: visible
                Material.accent: screen.red
            }

            GridView {
                id: grid
                objectName: "dishGrid"
                readonly property int spacing: 10
                anchors.fill: parent
                anchors.leftMargin: 12
                anchors.rightMargin: 12 - spacing
                visible: !posState.loading
                clip: true
                topMargin: 4
                bottomMargin: 16
                cellWidth: Math.floor(width / screen.columns)
                cellHeight: Math.round((cellWidth - spacing) * (screen.compact ? 4 / 3 : 1)) + spacing
                boundsBehavior: Flickable.StopAtBounds
                model: posState.products
                ScrollBar.vertical: ScrollBar {}

                delegate: DishCard {
                    width: grid.cellWidth - grid.spacing
                    height: grid.cellHeight - grid.spacing
                }
            }
        }
    }

    // The kitchen ticket went out: a check mark over everything.
    Rectangle {
        objectName: "kotOverlay"
        anchors.fill: parent
        z: 900
        visible: posState.showKotOverlay
        color: Qt.rgba(0, 0, 0, 0.54)
        MouseArea { anchors.fill: parent } // nothing behind it takes a tap meanwhile
        // A white circle, 30 around a red check of 100.
        Rectangle {
            id: checkCircle
            objectName: "kotCheckCircle"
            anchors.centerIn: parent
            width: 160
            height: 160
            radius: 80
            color: "white"
            scale: 0
            Icon { objectName: "kotCheckIcon"; anchors.centerIn: parent; name: "check_circle"; size: 100; iconColor: screen.red }
        }
        onVisibleChanged: {
            checkCircle.scale = 0
            if (visible)
                popIn.restart()
        }
        NumberAnimation {
            id: popIn
            target: checkCircle
            property: "scale"
            from: 0
            to: 1
            duration: 500
            easing.type: Easing.OutElastic
        }
    }

    SnackBar { id: snackBar }

    ResCartDialog {
        id: cartDialog
        screenState: posState
        backdropItem: screen
        onSwapRequested: swapDialog.openSwap()
        onBillRequested: (paidText) => posState.printBill(paidText)
        onPlaceOrderRequested: (paidText) => posState.checkout(paidText)
    }

    ResReceiptDialog {
        id: receiptDialog
        backdropItem: screen
        printing: posState.receiptPrinting
        onPrintRequested: (receiptId) => posState.printReceipt(receiptId)
    }

    // "Select Customer": a pickup or delivery order needs one before checkout.
    Popup {
        id: customerSheet
        objectName: "customerSheetPopup"
        property bool creating: false
        property var shown: []
        function openSheet() {
            creating = false
            customerSearch.text = ""
            shown = posState.searchCustomers("")
            open()
            customerSearch.forceActiveFocus()
        }
        parent: Overlay.overlay
        Material.theme: Theme.dark ? Material.Dark : Material.Light
        Material.accent: screen.red
        Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.5) }
        x: parent ? (parent.width - width) / 2 : 0
        y: parent ? parent.height - height : 0
        width: parent ? Math.min(parent.width, 600) : 600
        modal: true
        focus: true
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
        padding: 20
        background: Rectangle { radius: 16; color: Theme.card }
        contentItem: ColumnLayout {
            objectName: "customerSheet"
            spacing: 10
            Accessible.role: Accessible.Dialog
            Accessible.name: "Select Customer"
            AppText { text: "Select Customer"; size: 18; font.bold: true; color: screen.red }
            ColumnLayout {
                visible: !customerSheet.creating
                Layout.fillWidth: true
                AppTextField {
                    id: customerSearch
                    objectName: "customerSearch"
                    Layout.fillWidth: true
                    placeholderText: "Search Mobile/Name"
                    Accessible.name: "Search Mobile/Name"
                    size: 15
                    color: Theme.text
                    onTextEdited: customerSheet.shown = posState.searchCustomers(text)
                }
                ListView {
                    objectName: "customerList"
                    Layout.fillWidth: true
                    Layout.preferredHeight: 200
                    clip: true
                    model: customerSheet.shown
                    delegate: ItemDelegate {
                        Accessible.onPressAction: clicked()
                        required property var modelData
                        objectName: "customer_" + modelData.name
                        focusPolicy: Qt.TabFocus
                        Keys.onReturnPressed: clicked()
                        Keys.onEnterPressed: clicked()
                        width: ListView.view.width
                        Accessible.name: modelData.name + ", " + modelData.mobile
                        onClicked: posState.chooseCustomer(modelData.key)
                        contentItem: RowLayout {
                            spacing: 12
                            Icon { name: "person"; size: 22; iconColor: Theme.subtext }
                            AppText { text: parent.parent.modelData.name; size: 15; font.bold: true }
                            AppText { text: parent.parent.modelData.mobile; size: 13; color: Theme.subtext }
                            Item { Layout.fillWidth: true }
                        }
                    }
                }
                Button {
                    Accessible.onPressAction: clicked()
                    objectName: "createCustomerButton"
                    Keys.onReturnPressed: clicked()
                    Keys.onEnterPressed: clicked()
                    Layout.fillWidth: true
                    text: "Create New Customer"
                    Accessible.name: text
                    onClicked: {
                        // Digits typed in the search become the mobile number.
                        if (/^[0-9+ ]+$/.test(customerSearch.text) && newMobile.text === "")
                            newMobile.text = customerSearch.text
                        customerSheet.creating = true
                        newName.forceActiveFocus()
                    }
                }
            }
            ColumnLayout {
                visible: customerSheet.creating
                Layout.fillWidth: true
                AppTextField { id: newName; objectName: "newCustomerName"; Layout.fillWidth: true; placeholderText: "Full Name"; size: 15; color: Theme.text }
                AppTextField {
                    id: newMobile
                    objectName: "newCustomerMobile"
                    Layout.fillWidth: true
                    placeholderText: "Mobile Number"
                    inputMethodHints: Qt.ImhDialableCharactersOnly
                    size: 15
                    color: Theme.text
                }
                RowLayout {
                    Layout.fillWidth: true
                    Button { objectName: "newCustomerCancel"; Layout.fillWidth: true; text: "CANCEL"; flat: true; Accessible.name: text; Accessible.onPressAction: clicked(); onClicked: customerSheet.creating = false; Keys.onReturnPressed: clicked(); Keys.onEnterPressed: clicked() }
                    Button {
                        Accessible.onPressAction: clicked()
                        objectName: "saveAndUse"
                        Keys.onReturnPressed: clicked()
                        Keys.onEnterPressed: clicked()
                        Layout.fillWidth: true
                        text: "SAVE & USE"
                        Accessible.name: "SAVE & USE"
                        highlighted: true
                        enabled: !posState.savingCustomer
                        onClicked: posState.createCustomer(newName.text, newMobile.text)
                    }
                }
            }
        }
    }

    // "Select Table to Swap": every table, then the other open slots.
    SmallDialog {
        id: swapDialog
        objectName: "swapDialogPopup"
        property var candidates: []
        function openSwap() {
            candidates = posState.swapCandidates()
            open()
        }
        title: "Select Table to Swap"
        titleColor: Theme.text
        ListView {
            objectName: "swapList"
            implicitWidth: 350
            implicitHeight: 350
            clip: true
            model: swapDialog.candidates
            delegate: ItemDelegate {
                Accessible.onPressAction: clicked()
                required property string modelData
                readonly property bool occupied: posState.cartRevision >= 0 && posState.slotBooked(modelData)
                objectName: "swapTo_" + modelData
                focusPolicy: Qt.TabFocus
                Keys.onReturnPressed: clicked()
                Keys.onEnterPressed: clicked()
                width: ListView.view.width
                Accessible.name: modelData + (occupied ? ", Occupied" : "")
                onClicked: {
                    swapDialog.close()
                    posState.swapTo(modelData)
                    cartDialog.openCart()
                }
                contentItem: RowLayout {
                    spacing: 12
                    Icon {
                        name: parent.parent.modelData.indexOf("Delivery") >= 0 ? "two_wheeler"
                            : parent.parent.modelData.indexOf("Pickup") >= 0 ? "shopping_bag" : "table_restaurant"
                        size: 20
                        iconColor: Theme.subtext
                    }
                    AppText { Layout.fillWidth: true; text: parent.parent.modelData; size: 15 }
                    AppText {
                        visible: parent.parent.occupied
                        text: "Occupied"
                        size: 12
                        font.bold: true
                        color: Theme.orange
                    }
                    Icon { visible: !parent.parent.occupied; name: "arrow_forward"; size: 18; iconColor: Theme.subtext }
                }
            }
        }
        Button {
            Accessible.onPressAction: clicked()
            objectName: "swapCancel"
            Keys.onReturnPressed: clicked()
            Keys.onEnterPressed: clicked()
            Layout.alignment: Qt.AlignRight
            text: "CANCEL"
            Accessible.name: text
            flat: true
            onClicked: swapDialog.close()
        }
    }

    // "Select KOT Printer": the ticket built on PRINT KOT goes to the printer tapped.
    SmallDialog {
        id: kotChoice
        objectName: "kotChoicePopup"
        property var printers: []
        function offer(list) {
            printers = list
            open()
        }
        title: "Select KOT Printer"
        Repeater {
            model: kotChoice.printers
            ItemDelegate {
                Accessible.onPressAction: clicked()
                required property var modelData
                required property int index
                objectName: "kotPrinter" + index
                focusPolicy: Qt.TabFocus
                Keys.onReturnPressed: clicked()
                Keys.onEnterPressed: clicked()
                Layout.fillWidth: true
                Accessible.name: modelData.name + ", " + modelData.address
                onClicked: {
                    kotChoice.close()
                    posState.sendKotTo(index)
                }
                // Rows apart as in Printer Settings.
                Rectangle {
                    objectName: "kotPrinterDivider"
                    visible: index > 0
                    anchors.top: parent.top
                    width: parent.width
                    height: 1
                    color: Theme.border
                }
                contentItem: RowLayout {
                    spacing: 12
                    Icon { name: "print"; size: 20; iconColor: screen.red }
                    ColumnLayout {
                        spacing: 0
                        AppText { text: parent.parent.parent.modelData.name; size: 15; font.bold: true }
                        AppText { text: parent.parent.parent.modelData.address; size: 12; color: Theme.subtext }
                    }
                }
            }
        }
    }

    // "KOT Sent": what the kitchen got; closes itself after 3 s.
    SmallDialog {
        id: kotSent
        objectName: "kotSentPopup"
        property var items: []
        property string printerName
        function show(list, name) {
            items = list
            printerName = name
            open()
            kotSentTimer.restart()
        }
        closePolicy: Popup.CloseOnEscape
        title: "KOT Sent"
        titleIcon: "check_circle"
        titleColor: Theme.success
        AppText { objectName: "kotSentPrinter"; text: "Printer: " + kotSent.printerName; size: 15; font.bold: true }
        Rectangle { Layout.fillWidth: true; height: 1; color: Theme.border }
        Repeater {
            model: kotSent.items
            AppText {
                required property var modelData
                text: modelData.qty + "x " + modelData.name
                size: 15
                font.weight: Font.DemiBold
            }
        }
        Timer { id: kotSentTimer; interval: 3000; onTriggered: kotSent.close() }
    }

    // Errors stay until closed; successes close themselves after 1.5 s.
    Popup {
        id: messageDialog
        objectName: "messagePopup"
        property string message
        property bool success: false
        function show(text, isSuccess) {
            message = text
            success = isSuccess
            open()
            if (isSuccess)
                messageTimer.restart()
        }
        parent: Overlay.overlay
        Material.theme: Theme.dark ? Material.Dark : Material.Light
        Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.5) }
        anchors.centerIn: parent
        width: parent && parent.width <= Theme.compactWidth ? parent.width - 24 : 360
        modal: true
        focus: true
        closePolicy: success ? Popup.NoAutoClose : Popup.CloseOnEscape | Popup.CloseOnPressOutside
        padding: 24
        background: Rectangle { radius: 20; color: Theme.card }
        contentItem: ColumnLayout {
            spacing: 10
            Accessible.role: Accessible.AlertMessage
            Accessible.name: (messageDialog.success ? "Printed Successfully" : "Error") + ". " + messageDialog.message
            Icon {
                Layout.alignment: Qt.AlignHCenter
                name: messageDialog.success ? "check_circle" : "error"
                size: 80
                iconColor: messageDialog.success ? Theme.success : Theme.redAccent
            }
            AppText {
                Layout.alignment: Qt.AlignHCenter
                text: messageDialog.success ? "Printed Successfully" : "Error"
                size: 22
                font.bold: true
                color: messageDialog.success ? Theme.success : Theme.text
            }
            AppText {
                objectName: "messageText"
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                text: messageDialog.message
                size: 15
                color: Theme.subtext
                wrapMode: Text.Wrap
            }
            Button {
                Accessible.onPressAction: clicked()
                objectName: "messageOk"
                Keys.onReturnPressed: clicked()
                Keys.onEnterPressed: clicked()
                visible: !messageDialog.success
                Layout.fillWidth: true
                text: "CLOSE"
                Accessible.name: text
                highlighted: true
                Material.accent: screen.red
                font.bold: true
                onClicked: messageDialog.close()
            }
        }
        Timer { id: messageTimer; interval: 1500; onTriggered: messageDialog.close() }
    }

    // "Printer Settings": the network printers tickets can go to.
    SmallDialog {
        id: printerSettings
        objectName: "printerSettingsPopup"
        title: "Printer Settings"
        RoundButton {
            Accessible.onPressAction: clicked()
            objectName: "addPrinterButton"
            Keys.onReturnPressed: clicked()
            Keys.onEnterPressed: clicked()
            Layout.alignment: Qt.AlignRight
            Layout.topMargin: -52
            flat: true
            Accessible.name: "Add printer"
            onClicked: addPrinter.openEmpty()
            contentItem: Icon { name: "add_circle"; iconColor: screen.red }
        }
        Item {
            Layout.preferredWidth: 350
            Layout.fillWidth: true
            Layout.preferredHeight: 300
            AppText {
                objectName: "noPrinters"
                anchors.centerIn: parent
                visible: posState.printers.length === 0
                text: "No printers added."
                size: 15
                color: Theme.subtext
            }
            ListView {
                anchors.fill: parent
                clip: true
                model: posState.printers
                delegate: ItemDelegate {
                    Accessible.onPressAction: clicked()
                    required property var modelData
                    required property int index
                    objectName: "printerRow" + index
                    Keys.onReturnPressed: clicked()
                    Keys.onEnterPressed: clicked()
                    width: ListView.view.width
                    Accessible.name: modelData.name + ", " + modelData.address
                    contentItem: RowLayout {
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 0
                            AppText { text: parent.parent.parent.modelData.name; size: 15; font.bold: true }
                            AppText { text: parent.parent.parent.modelData.address; size: 12; color: Theme.subtext }
                        }
                        RoundButton {
                            Accessible.onPressAction: clicked()
                            objectName: "deletePrinter"
                            Keys.onReturnPressed: clicked()
                            Keys.onEnterPressed: clicked()
                            flat: true
                            Accessible.name: "Delete " + parent.parent.modelData.name
                            onClicked: posState.deletePrinter(parent.parent.index, parent.parent.modelData.printerKey)
                            contentItem: Icon { name: "delete"; size: 20; iconColor: Theme.redAccent }
                        }
                    }
                    Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: Theme.border }
                }
            }
        }
        Button {
            Accessible.onPressAction: clicked()
            objectName: "printerSettingsClose"
            Keys.onReturnPressed: clicked()
            Keys.onEnterPressed: clicked()
            Layout.alignment: Qt.AlignRight
            text: "CLOSE"
            Accessible.name: text
            flat: true
            onClicked: printerSettings.close()
        }
    }

    // "Add Printer": a name and an address are needed; nothing happens without them.
    SmallDialog {
        id: addPrinter
        objectName: "addPrinterPopup"
        function openEmpty() {
            newPrinterName.text = ""
            newPrinterIp.text = ""
            newPrinterPort.text = "9100"
            addPrinterError.text = ""
            open()
            newPrinterName.forceActiveFocus()
        }
        title: "Add Printer"
        titleColor: Theme.text
        AppTextField { id: newPrinterName; objectName: "printerName"; Layout.fillWidth: true; Layout.preferredWidth: 310; placeholderText: "Printer Name (e.g. Kitchen)"; size: 15; color: Theme.text }
        AppTextField { id: newPrinterIp; objectName: "printerIp"; Layout.fillWidth: true; placeholderText: "IP Address"; size: 15; color: Theme.text }
        AppTextField {
            id: newPrinterPort
            objectName: "printerPort"
            Layout.fillWidth: true
            placeholderText: "Port"
            inputMethodHints: Qt.ImhDigitsOnly
            size: 15
            color: Theme.text
            // Tab into the field selects "9100", so typing replaces it.
            onActiveFocusChanged: if (activeFocus) input.selectAll()
        }
        AppText {
            id: addPrinterError
            objectName: "addPrinterError"
            Layout.fillWidth: true
            Layout.preferredWidth: 310
            visible: text.length > 0
            wrapMode: Text.WordWrap
            color: screen.red
            size: 13
            Accessible.role: Accessible.AlertMessage
            Accessible.name: text
        }
        RowLayout {
            Layout.alignment: Qt.AlignRight
            Button { objectName: "addPrinterCancel"; text: "CANCEL"; flat: true; Accessible.name: text; Accessible.onPressAction: clicked(); onClicked: addPrinter.close(); Keys.onReturnPressed: clicked(); Keys.onEnterPressed: clicked() }
            Button {
                Accessible.onPressAction: clicked()
                objectName: "addPrinterSave"
                Keys.onReturnPressed: clicked()
                Keys.onEnterPressed: clicked()
                text: "SAVE"
                Accessible.name: text
                highlighted: true
                Material.accent: screen.red
                onClicked: {
                    addPrinterError.text = posState.printerInputError(newPrinterName.text, newPrinterIp.text,
                                                                      newPrinterPort.text)
                    if (addPrinterError.text.length === 0
                            && posState.addPrinter(newPrinterName.text, newPrinterIp.text, newPrinterPort.text))
                        addPrinter.close()
                }
            }
        }
    }

    VariantDialog {
        id: variantDialog
        screenState: posState
        onAddRequested: (key, variant, price, quantity, notes) => {
            posState.addVariantToCart(key, variant, price, quantity, notes)
            close()
        }
    }

    // A titled dialog over the screen; its children go in a column.
    component SmallDialog: Popup {
        id: small
        property string title
        property string titleIcon
        property color titleColor: screen.red
        default property alias content: column.data
        parent: Overlay.overlay
        Material.theme: Theme.dark ? Material.Dark : Material.Light
        Material.accent: screen.red
        Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.5) }
        anchors.centerIn: parent
        width: parent && parent.width <= Theme.compactWidth ? parent.width - 24 : Math.max(350, implicitWidth)
        modal: true
        focus: true
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
        padding: 20
        background: Rectangle { radius: 16; color: Theme.card }
        contentItem: ColumnLayout {
            id: column
            spacing: 10
            Accessible.role: Accessible.Dialog
            Accessible.name: small.title
            RowLayout {
                spacing: 8
                Icon { visible: small.titleIcon !== ""; name: small.titleIcon; size: 24; iconColor: small.titleColor }
                AppText { objectName: "dialogTitle"; text: small.title; size: 18; font.bold: true; color: small.titleColor }
            }
        }
    }

    // A horizontal strip that the mouse can drag and the wheel scrolls sideways:
    // a vertical wheel turn moves it by that much, stopping at both ends.
    component SideScroller: Flickable {
        id: scroller
        flickableDirection: Flickable.HorizontalFlick
        boundsBehavior: Flickable.StopAtBounds
        pressDelay: 0
        clip: true
        contentHeight: height
        WheelHandler {
            acceptedDevices: PointerDevice.Mouse | PointerDevice.TouchPad
            onWheel: (event) => {
                const delta = event.pixelDelta.y !== 0 ? event.pixelDelta.y : event.angleDelta.y
                if (delta === 0)
                    return
                scroller.contentX = Math.max(0, Math.min(scroller.contentX - delta,
                                                         Math.max(0, scroller.contentWidth - scroller.width)))
            }
        }
    }

    component PillBase: AbstractButton {
        Accessible.onPressAction: clicked()
        id: pill
        property string label
        property string iconName
        property bool selected: false
        anchors.verticalCenter: parent ? parent.verticalCenter : undefined
        height: 40
        leftPadding: 14
        rightPadding: 16
        focusPolicy: Qt.StrongFocus
        Accessible.role: Accessible.Button
        Accessible.name: label
        Keys.onReturnPressed: clicked()
        Keys.onEnterPressed: clicked()
        background: Rectangle {
            radius: 20
            color: pill.selected ? screen.red : Theme.card
            border.width: pill.visualFocus ? 2 : 1
            border.color: pill.visualFocus ? Theme.text : pill.selected ? screen.red : Theme.border
        }
    }

    component ActionPill: PillBase {
        id: action
        onClicked: posState.createOrderSlot(label)
        contentItem: Row {
            spacing: 4
            Icon { anchors.verticalCenter: parent.verticalCenter; name: "add"; size: 18; iconColor: screen.red }
            Icon { anchors.verticalCenter: parent.verticalCenter; name: action.iconName; size: 18; iconColor: screen.red }
            AppText {
                anchors.verticalCenter: parent.verticalCenter
                text: action.label
                size: 14
                font.bold: true
                color: screen.red
            }
        }
    }

    component SlotPill: PillBase {
        id: slot
        property string slotKey
        readonly property bool isBooked: posState.cartRevision >= 0 && posState.slotBooked(slotKey)
        objectName: "slot_" + slotKey
        label: slotKey
        selected: posState.activeSlot === slotKey
        Accessible.name: slotKey + (isBooked ? ", booked" : "")
        Accessible.checkable: true
        Accessible.checked: selected
        onClicked: posState.selectSlot(slotKey)
        contentItem: Row {
            spacing: 6
            Icon {
                anchors.verticalCenter: parent.verticalCenter
                name: slot.iconName
                size: 18
                iconColor: slot.selected ? "white" : Theme.subtext
            }
            AppText {
                anchors.verticalCenter: parent.verticalCenter
                text: slot.label
                size: 14
                font.bold: slot.selected
                color: slot.selected ? "white" : Theme.text
            }
        }
        Rectangle {
            objectName: "booked_" + slot.slotKey
            visible: slot.isBooked
            x: parent.width - width + 6
            y: -6
            width: bookedText.implicitWidth + 10
            height: 16
            radius: 8
            color: screen.booked
            AppText { id: bookedText; anchors.centerIn: parent; text: "Booked"; size: 10; font.bold: true; color: "white" }
        }
    }

    component CategoryPill: AbstractButton {
        Accessible.onPressAction: clicked()
        id: pill
        property string label
        property string arrow
        property bool selected: false
        anchors.verticalCenter: parent ? parent.verticalCenter : undefined
        height: 36
        leftPadding: 16
        rightPadding: 16
        focusPolicy: Qt.StrongFocus
        Accessible.role: Accessible.Button
        Accessible.name: label
        Keys.onReturnPressed: clicked()
        Keys.onEnterPressed: clicked()
        background: Rectangle {
            radius: height / 2
            color: pill.selected ? screen.red : Theme.card
            border.width: pill.visualFocus ? 2 : 1
            border.color: pill.visualFocus ? Theme.text : pill.selected ? screen.red : Theme.border
        }
        contentItem: Row {
            spacing: 6
            AppText {
                anchors.verticalCenter: parent.verticalCenter
                text: pill.label
                size: 14
                font.bold: true
                color: pill.selected ? "white" : Theme.text
            }
            Icon {
                anchors.verticalCenter: parent.verticalCenter
                visible: pill.arrow !== ""
                name: pill.arrow
                size: 18
                iconColor: pill.selected ? "white" : Theme.text
            }
        }
    }

    // The green or red food mark of a `sku` text.
    component VegMark: Rectangle {
        property string mark // "veg", "nonveg" or ""
        readonly property color markColor: mark === "veg" ? "#2E7D32" : "#D32F2F"
        visible: mark !== ""
        width: 12
        height: 12
        radius: 2
        color: "transparent"
        border.width: 1.5
        border.color: markColor
        Rectangle { anchors.centerIn: parent; width: 5; height: 5; radius: 2.5; color: parent.markColor }
    }

    component DishCard: AbstractButton {
        Accessible.onPressAction: clicked()
        id: card
        required property string productKey
        required property string name
        required property string sku
        required property string note
        required property string priceText
        required property string vegMark
        required property double quantity
        readonly property bool inCart: quantity > 0
        readonly property bool small: width < 120
        objectName: "dish_" + name
        focusPolicy: Qt.StrongFocus
        Accessible.role: Accessible.Button
        Accessible.name: name + ", ₹" + priceText + (inCart ? ", " + quantity + " in cart" : "")
        Keys.onReturnPressed: clicked()
        Keys.onEnterPressed: clicked()
        onClicked: posState.handleProductTap(productKey)

        background: Rectangle {
            radius: 12
            color: Theme.card
            border.width: card.inCart || card.visualFocus ? 2.5 : 1
            border.color: card.visualFocus ? Theme.text : card.inCart ? screen.red : Theme.border
        }

        contentItem: ColumnLayout {
            spacing: 3
            RowLayout {
                visible: card.sku !== ""
                Layout.fillWidth: true
                spacing: 4
                AppText {
                    Layout.fillWidth: true
                    text: "SKU: " + card.sku
                    size: 11
                    color: Theme.subtext
                    elide: Text.ElideRight
                }
                VegMark { objectName: "vegMark"; mark: card.vegMark }
            }
            AppText {
                Layout.fillWidth: true
                text: card.name
                size: card.small ? 13 : 14
                font.bold: true
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
            }
            AppText {
                visible: card.note !== ""
                Layout.fillWidth: true
                text: "Note: " + card.note
                size: 11
                font.italic: true
                color: Theme.subtext
                elide: Text.ElideRight
            }
            Item { Layout.fillHeight: true }
            AppText {
                objectName: "dishPrice"
                Layout.fillWidth: true
                text: "₹" + card.priceText
                size: card.small ? 15 : 17
                font.weight: Font.Black
                color: screen.red
                elide: Text.ElideRight
            }
            Item { Layout.preferredHeight: quick.visible ? quick.height : 0 }
        }
        padding: card.small ? 8 : 10

        // Quick add and remove, only while a slot is active.
        Rectangle {
            id: quick
            objectName: "quickAddRemove"
            visible: posState.activeSlot !== ""
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.margins: 6
            width: quickRow.width + 4
            height: 30
            radius: 15
            color: Theme.fieldFill
            Row {
                id: quickRow
                anchors.centerIn: parent
                spacing: 2
                RoundButton {
                    Accessible.onPressAction: clicked()
                    objectName: "dishMinus"
                    width: 28; height: 28
                    padding: 0
                    flat: true
                    focusPolicy: Qt.NoFocus
                    Accessible.name: "Remove one " + card.name
                    onClicked: posState.decrementProduct(card.productKey)
                    contentItem: Icon { name: "remove"; size: 16; iconColor: screen.red }
                }
                AppText {
                    objectName: "dishQuantity"
                    anchors.verticalCenter: parent.verticalCenter
                    width: Math.max(14, implicitWidth)
                    horizontalAlignment: Text.AlignHCenter
                    text: card.quantity
                    size: 13
                    font.bold: true
                }
                RoundButton {
                    Accessible.onPressAction: clicked()
                    objectName: "dishPlus"
                    width: 28; height: 28
                    padding: 0
                    flat: true
                    focusPolicy: Qt.NoFocus
                    Accessible.name: "Add one " + card.name
                    onClicked: posState.handleProductTap(card.productKey)
                    contentItem: Icon { name: "add"; size: 16; iconColor: screen.red }
                }
            }
        }
    }
}
