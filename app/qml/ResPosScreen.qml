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
        onShowSuccessModal: messageDialog.show(qsTr("Bill sent to printer."), true)
    }

    background: Rectangle { color: Theme.background }
    // A tap outside any control takes the keyboard focus from the search field.
    focusPolicy: Qt.ClickFocus

    header: AppBar {
        objectName: "resPosAppBar"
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
                visible: !posState.search.searching
                Layout.fillWidth: true
                text: qsTr("POS")
                size: 20
                font.weight: Font.Black
                font.letterSpacing: Theme.tracking(1)
                color: screen.red
            }
            AppTextField {
                id: searchField
                objectName: "resSearchField"
                visible: posState.search.searching
                Layout.fillWidth: true
                Accessible.name: qsTr("Search product")
                placeholderText: qsTr("Search product...")
                size: 16
                color: Theme.text
                Material.accent: screen.red
                onTextEdited: posState.search.query = text
                Keys.onEscapePressed: screen.closeSearch()
            }
            ToolButton {
                Accessible.onPressAction: clicked()
                objectName: "resSearchButton"
                Keys.onReturnPressed: clicked()
                Keys.onEnterPressed: clicked()
                Accessible.name: posState.search.searching ? qsTr("Close search") : qsTr("Search")
                contentItem: Icon { name: posState.search.searching ? "close" : "search"; iconColor: Theme.text }
                onClicked: posState.search.searching ? screen.closeSearch() : screen.openSearch()
            }
            AppText {
                objectName: "offlineLabel"
                visible: !posState.online
                text: qsTr("OFFLINE")
                size: 13
                font.bold: true
                font.letterSpacing: Theme.tracking(1)
                color: Theme.redAccent
            }
            ToolButton {
                Accessible.onPressAction: clicked()
                objectName: "printerButton"
                Keys.onReturnPressed: clicked()
                Keys.onEnterPressed: clicked()
                Accessible.name: qsTr("Printer settings")
                contentItem: Icon { name: "print"; iconColor: Theme.text }
                onClicked: {
                    printerSettings.open()
                    screen.printerSettingsRequested()
                }
            }
            ToolButton {
                id: cartButton
                Accessible.onPressAction: clicked()
                objectName: "cartButton"
                Keys.onReturnPressed: clicked()
                Keys.onEnterPressed: clicked()
                Accessible.name: posState.cart.totalItems > 0
                                 ? (posState.cart.totalItems === 1 ? qsTr("Cart, 1 item") : qsTr("Cart, %1 items").arg(posState.cart.totalItems)) : qsTr("Cart")
                contentItem: Item {
                    implicitWidth: 24
                    implicitHeight: 24
                    Icon { anchors.centerIn: parent; name: "shopping_cart"; iconColor: Theme.text }
                    Rectangle {
                        objectName: "cartBadge"
                        visible: posState.cart.totalItems > 0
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
                            text: posState.cart.totalItems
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
        posState.search.searching = true
        searchField.text = ""
        searchField.forceActiveFocus()
    }

    function closeSearch() {
        searchField.text = ""
        posState.search.searching = false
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
                ActionPill { objectName: "deliveryAction"; label: qsTr("Delivery"); iconName: "two_wheeler" }
                ActionPill { objectName: "pickupAction"; label: qsTr("Pickup"); iconName: "shopping_bag" }
                Rectangle {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 1
                    height: 30
                    color: Theme.border
                }
                Repeater {
                    model: posState.pills.orderPills
                    SlotPill {
                        required property string modelData
                        slotKey: modelData
                        iconName: modelData.startsWith("Delivery") ? "two_wheeler" : "shopping_bag"
                    }
                }
                Repeater {
                    model: posState.pills.tablePills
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
                property real reveal: posState.search.categoriesExpanded ? 1 : 0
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
                            label: qsTr("All Categories")
                            arrow: posState.search.categoriesExpanded ? "arrow_back" : "arrow_forward"
                            selected: posState.search.selectedCategory === "All"
                            onClicked: posState.search.tapAllCategories()
                        }
                        Repeater {
                            model: posState.search.categoriesExpanded ? posState.search.categories : []
                            CategoryPill {
                                required property string modelData
                                objectName: "resCategory_" + modelData
                                label: modelData
                                selected: posState.search.selectedCategory === modelData
                                onClicked: posState.search.selectCategory(modelData)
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
                readonly property KeepFocusInView keepFocusInView: KeepFocusInView { flickable: grid }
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
        visible: posState.kitchen.showOverlay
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
        onMoveRequested: moveDialog.openMove()
        onBillRequested: (paidText) => posState.checkout.printBill(paidText)
        onPlaceOrderRequested: (paidText) => posState.checkout.place(paidText)
    }

    ResReceiptDialog {
        id: receiptDialog
        backdropItem: screen
        // Opened from the cart dialog, which has closed by then.
        focusReturn.fallback: cartButton
        printing: posState.checkout.receiptPrinting
        onPrintRequested: (receiptId) => posState.checkout.printReceipt(receiptId)
    }

    ResCustomerSheet { id: customerSheet; screenState: posState }

    ResSwapDialog {
        id: swapDialog
        screenState: posState
        onSwapped: cartDialog.openCart()
    }

    ResMoveDishesDialog {
        id: moveDialog
        screenState: posState
        onFinished: cartDialog.openCart()
    }

    KotPrinterChoiceDialog {
        id: kotChoice
        onPrinterChosen: (index) => posState.kitchen.sendTo(index)
    }

    KotSentDialog { id: kotSent }

    MessageDialog { id: messageDialog }

    PrinterSettingsDialog {
        id: printerSettings
        screenState: posState
        onAddRequested: addPrinter.openEmpty()
    }

    AddPrinterDialog { id: addPrinter; screenState: posState }

    VariantDialog {
        id: variantDialog
        screenState: posState
        onAddRequested: (key, variant, price, quantity, notes) => {
            posState.addVariantToCart(key, variant, price, quantity, notes)
            close()
        }
    }

    // A horizontal strip that the mouse can drag and the wheel scrolls sideways:
    // a vertical wheel turn moves it by that much, stopping at both ends.
    component SideScroller: Flickable {
        readonly property KeepFocusInView keepFocusInView: KeepFocusInView { flickable: scroller }
        id: scroller
        // Faded edges with an arrow where more of the row lies beyond them.
        EdgeHint { parent: scroller; flickable: scroller; atEnd: false }
        EdgeHint { parent: scroller; flickable: scroller; atEnd: true }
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
        onClicked: posState.pills.create(label)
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
        readonly property bool isBooked: posState.pills.revision >= 0 && posState.pills.booked(slotKey)
        objectName: "slot_" + slotKey
        label: slotKey
        selected: posState.pills.active === slotKey
        Accessible.name: slotKey + (isBooked ? qsTr(", booked") : "")
        // Checked and selected both: readers ask for one or the other.
        Accessible.checkable: true
        Accessible.checked: selected
        Accessible.selectable: true
        Accessible.selected: selected
        onClicked: posState.pills.select(slotKey)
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
            AppText { id: bookedText; anchors.centerIn: parent; text: qsTr("Booked"); size: 10; font.bold: true; color: "white" }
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
        Accessible.name: name + ", ₹" + priceText + (inCart ? ", " + quantity + qsTr(" in cart") : "")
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
                    text: qsTr("SKU: ") + card.sku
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
                text: qsTr("Note: ") + card.note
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
            visible: posState.pills.active !== ""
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
                    Accessible.name: qsTr("Remove one ") + card.name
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
                    Accessible.name: qsTr("Add one ") + card.name
                    onClicked: posState.handleProductTap(card.productKey)
                    contentItem: Icon { name: "add"; size: 16; iconColor: screen.red }
                }
            }
        }
    }
}
