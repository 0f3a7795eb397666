import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Kassora

// The shop's selling screen: search, categories, held carts, the product grid
// and the floating bar, with the quantity, checkout, new-customer and receipt
// dialogs. Every rule lives in PosScreenState.
Page {
    id: screen
    objectName: "posScreen"

    // The menu button of the app bar; the home opens its drawer.
    signal menuRequested()

    readonly property real windowWidth: Window.width > 0 ? Window.width : width
    readonly property int columns: windowWidth > 1400 ? 12
                                 : windowWidth > 1100 ? 10
                                 : windowWidth > 800 ? 7
                                 : windowWidth > 600 ? 5
                                 : 3
    readonly property bool barShown: posState.cartLineCount > 0
    readonly property bool hasHeldCarts: posState.heldCarts.length > 0

    PosScreenState {
        id: posState
        onSnackBar: (text, style, ms) => snackBar.show(text, style, ms)
        onShowQuantityModal: (key, name, priceText, stockText) => quantityDialog.get().openFor(key, name, priceText, stockText)
        onUpdateQuantityModal: (key, name, priceText, stockText) => { if (quantityDialog.popup) quantityDialog.popup.update(key, name, priceText, stockText) }
        onCloseQuantityModal: (key) => { if (quantityDialog.popup && quantityDialog.popup.productKey === key) quantityDialog.popup.close() }
        onCloseCheckout: if (checkoutDialog.popup) checkoutDialog.popup.close()
        onCloseNewCustomer: if (newCustomerDialog.popup) newCustomerDialog.popup.close()
        onShowReceiptDialog: (receipt) => receiptDialog.get().openWith(receipt)
    }

    // PRINT on the receipt: the state prints once it offers the operation.
    function printReceipt(receiptJson) {
        posState.printReceipt(receiptJson)
    }

    function openCheckout() {
        if (posState.cartLineCount > 0 && !posState.sending)
            checkoutDialog.get().open()
    }

    background: Rectangle { color: Theme.background }

    header: AppBar {
        objectName: "posAppBar"
        background: Rectangle {
            color: Theme.surface
            Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: Theme.seed }
        }
        RowLayout {
            anchors.fill: parent
            ToolButton {
                Accessible.onPressAction: clicked()
                objectName: "posDrawerButton"
                Accessible.name: qsTr("Open menu")
                Keys.onReturnPressed: clicked()
                Keys.onEnterPressed: clicked()
                contentItem: Icon { name: "menu"; iconColor: Theme.seed }
                onClicked: screen.menuRequested()
            }
            AppText {
                objectName: "posTitle"
                Layout.fillWidth: true
                text: qsTr("Kassora")
                size: 22
                font.weight: Font.Black
                font.letterSpacing: Theme.tracking(2)
                color: Theme.seed
            }
        }
    }

    BusyIndicator {
        objectName: "posProgress"
        anchors.centerIn: parent
        visible: posState.loading
        running: visible
        Material.accent: Theme.seed
    }

    ColumnLayout {
        anchors.fill: parent
        visible: !posState.loading
        spacing: 0

        LoginField {
            id: searchField
            objectName: "searchField"
            Layout.fillWidth: true
            Layout.leftMargin: 12
            Layout.rightMargin: 12
            Layout.topMargin: 12
            iconName: "search"
            placeholderText: qsTr("Search SKU / Product Name...")
            size: 15
            text: posState.searchText
            onTextEdited: posState.searchText = text
            onAccepted: posState.submitSearch()
        }

        // "All Categories" first; the other pills are revealed beside it while expanded.
        Item {
            id: categoryBar
            Layout.fillWidth: true
            Layout.preferredHeight: 60
            Item {
                id: categoryReveal
                objectName: "categoryReveal"
                // 0 collapsed, 1 expanded; only the toggle is animated, not the first layout.
                property real reveal: posState.categoriesExpanded ? 1 : 0
                Behavior on reveal { NumberAnimation { duration: 300; easing.type: Easing.InOutQuad } }
                readonly property real collapsedWidth: Math.min(categoryBar.width, categoryRow.headerItem ? categoryRow.headerItem.width : 0)
                height: parent.height
                width: collapsedWidth + (categoryBar.width - collapsedWidth) * reveal
                clip: true

                MyCustomScrollBehavior {
                    id: categoryRow
                    objectName: "categoryRow"
                    width: categoryBar.width
                    height: parent.height
                    model: posState.categoriesExpanded ? posState.categories : []
                    onModelChanged: positionViewAtBeginning()
                    header: Item {
                        width: allPill.width + 12
                        height: categoryRow.height
                        CategoryPill {
                            id: allPill
                            objectName: "categoryAll"
                            x: 12
                            label: qsTr("All Categories")
                            arrow: posState.categoriesExpanded ? "arrow_back" : "arrow_forward"
                            selected: posState.selectedCategory === "All"
                            onClicked: posState.tapAllCategories()
                        }
                    }
                    delegate: Item {
                        required property string modelData
                        width: pill.width + 8
                        height: categoryRow.height
                        CategoryPill {
                            id: pill
                            objectName: "category_" + parent.modelData
                            x: 8
                            label: parent.modelData
                            selected: posState.selectedCategory === parent.modelData
                            onClicked: posState.selectCategory(parent.modelData)
                        }
                    }
                }
            }
        }

        ListView {
            id: heldCarts
            readonly property KeepFocusInView keepFocusInView: KeepFocusInView { flickable: heldCarts }
            objectName: "heldCarts"
            visible: screen.hasHeldCarts
            Layout.fillWidth: true
            Layout.preferredHeight: visible ? 50 : 0
            Layout.leftMargin: 12
            Layout.bottomMargin: visible ? 8 : 0
            orientation: ListView.Horizontal
            spacing: 10
            clip: true
            model: posState.heldCarts
            delegate: AbstractButton {
                Accessible.onPressAction: clicked()
                id: tile
                required property var modelData
                required property int index
                objectName: "heldTile" + index
                width: 60
                height: 50
                enabled: !posState.sending
                Accessible.name: (modelData.count === 1 ? qsTr("Held cart %1, 1 item").arg(modelData.totalText) : qsTr("Held cart %1, %2 items").arg(modelData.totalText).arg(modelData.count))
                onClicked: posState.restoreCart(index)
                Keys.onReturnPressed: clicked()
                Keys.onEnterPressed: clicked()
                background: Rectangle {
                    radius: 8
                    color: Qt.rgba(1, 0.6, 0, tile.pressed ? 0.25 : 0.1)
                    border.color: tile.visualFocus ? Theme.text : Theme.orange
                    border.width: tile.visualFocus ? 3 : 1.5
                }
                contentItem: Item {
                    AppText {
                        anchors.centerIn: parent
                        width: parent.width - 4
                        horizontalAlignment: Text.AlignHCenter
                        text: tile.modelData.totalText
                        size: 12
                        font.bold: true
                        fontSizeMode: Text.HorizontalFit
                        minimumPixelSize: 8
                    }
                }
                Rectangle {
                    x: parent.width - width + 4
                    y: -2
                    z: 1
                    width: Math.max(18, countText.implicitWidth + 8)
                    height: 18
                    radius: 9
                    color: Theme.redAccent
                    AppText { id: countText; anchors.centerIn: parent; text: tile.modelData.count; size: 11; font.bold: true; color: "white" }
                }
            }
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            AppText {
                objectName: "noProducts"
                anchors.centerIn: parent
                visible: grid.count === 0
                text: qsTr("No products found")
                size: 16
                color: Theme.subtext
            }

            // One stop in the Tab order: the arrows move between cards, Enter or Space
            // taps the current one, Minus or Delete takes one of it off the cart.
            GridView {
                readonly property KeepFocusInView keepFocusInView: KeepFocusInView { flickable: grid }
                id: grid
                objectName: "productGrid"
                readonly property int columns: screen.columns
                readonly property int spacing: 10
                activeFocusOnTab: true
                Accessible.role: Accessible.List
                Accessible.name: qsTr("Products")
                Keys.onPressed: (event) => {
                    if (currentIndex < 0)
                        return
                    if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Space) {
                        posState.handleProductTap(currentIndex)
                        event.accepted = true
                    } else if (event.key === Qt.Key_Minus || event.key === Qt.Key_Delete) {
                        posState.removeOneOfProduct(currentIndex)
                        event.accepted = true
                    }
                }
                anchors.fill: parent
                anchors.leftMargin: 12
                anchors.rightMargin: 12 - spacing
                visible: count > 0
                clip: true
                topMargin: 4
                bottomMargin: screen.barShown || screen.hasHeldCarts ? 100 : 20
                cellWidth: Math.floor(width / columns)
                cellHeight: Math.round(Math.max(132, (cellWidth - spacing) * 1.1)) + spacing
                boundsBehavior: Flickable.StopAtBounds
                model: posState.products
                ScrollBar.vertical: ScrollBar {}

                delegate: ProductCard {
                    width: grid.cellWidth - grid.spacing
                    height: grid.cellHeight - grid.spacing
                    onTapped: {
                        screen.forceActiveFocus()
                        posState.handleProductTap(index)
                    }
                    onMinus: posState.removeOneOfProduct(index)
                }
            }
        }
    }

    // Hold and checkout, floating over the grid while the cart has lines.
    RowLayout {
        objectName: "floatingBar"
        visible: screen.barShown
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 16
        width: screen.windowWidth * 0.9
        height: 65
        spacing: 12
        enabled: !posState.sending

        AbstractButton {
            Accessible.onPressAction: clicked()
            id: holdButton
            objectName: "holdButton"
            Layout.preferredWidth: 65
            Layout.preferredHeight: 65
            focusPolicy: Qt.StrongFocus
            Accessible.name: qsTr("Hold cart")
            onClicked: posState.holdCart()
            Keys.onReturnPressed: clicked()
            Keys.onEnterPressed: clicked()
            background: Rectangle {
                radius: 14
                color: holdButton.pressed ? Qt.darker(Theme.orange, 1.15) : Theme.orange
                opacity: holdButton.enabled ? 1 : 0.5
                border.width: holdButton.visualFocus ? 2 : 0
                border.color: Theme.text
            }
            contentItem: Icon { name: "pause"; size: 32; iconColor: "white" }
        }

        AbstractButton {
            id: checkoutBar
            objectName: "checkoutBar"
            Layout.fillWidth: true
            Layout.preferredHeight: 65
            focusPolicy: Qt.StrongFocus
            Accessible.name: (posState.cartLineCount === 1 ? qsTr("CHECKOUT, 1 line, ₹") : qsTr("CHECKOUT, %1 lines, ₹").arg(posState.cartLineCount))
                             + posState.cartTotal.toFixed(2)
            onClicked: screen.openCheckout()
            Accessible.onPressAction: clicked()
            Keys.onReturnPressed: clicked()
            Keys.onEnterPressed: clicked()
            background: Rectangle {
                radius: 14
                color: checkoutBar.pressed ? Qt.darker(Theme.seed, 1.15) : Theme.seed
                opacity: checkoutBar.enabled ? 1 : 0.5
                border.width: checkoutBar.visualFocus ? 2 : 0
                border.color: Theme.text
            }
            contentItem: RowLayout {
                spacing: 12
                Item { Layout.preferredWidth: 4 }
                Rectangle {
                    Layout.preferredWidth: Math.max(32, lineCount.implicitWidth + 14)
                    Layout.preferredHeight: 32
                    radius: 16
                    color: "black"
                    AppText {
                        id: lineCount
                        objectName: "cartLineCount"
                        anchors.centerIn: parent
                        text: posState.cartLineCount
                        size: 15
                        font.bold: true
                        color: "white"
                    }
                }
                AppText {
                    Layout.fillWidth: true
                    text: qsTr("CHECKOUT")
                    size: 18
                    font.weight: Font.Black
                    font.letterSpacing: Theme.tracking(1)
                    color: "white"
                    elide: Text.ElideRight
                }
                AppText {
                    objectName: "checkoutTotal"
                    text: "₹" + posState.cartTotal.toFixed(2)
                    size: 20
                    font.weight: Font.Black
                    color: "white"
                }
                Item { Layout.preferredWidth: 6 }
            }
        }
    }

    SnackBar { id: snackBar }

    // The dialogs are made when first opened.
    readonly property LazyPopup quantityDialog: LazyPopup {
        parentItem: screen
        source: Qt.resolvedUrl("components/QuantityDialog.qml")
        onCreated: (dialog) => dialog.addRequested.connect((key, mode, quantityText) => {
            if (posState.addToCartFromModal(key, mode, quantityText))
                dialog.close()
        })
    }
    readonly property LazyPopup checkoutDialog: LazyPopup {
        parentItem: screen
        source: Qt.resolvedUrl("components/CheckoutDialog.qml")
        properties: ({ screenState: posState })
        onCreated: (dialog) => dialog.newCustomerRequested.connect(() => newCustomerDialog.get().open())
    }
    readonly property LazyPopup newCustomerDialog: LazyPopup {
        parentItem: screen
        source: Qt.resolvedUrl("components/NewCustomerDialog.qml")
        properties: ({ screenState: posState })
    }
    readonly property LazyPopup receiptDialog: LazyPopup {
        parentItem: screen
        source: Qt.resolvedUrl("components/ReceiptDialog.qml")
        onCreated: (dialog) => {
            // Opened as the checkout closes: the next sale starts at the search.
            dialog.focusReturn.fallback = searchField
            dialog.printRequested.connect((receiptJson) => screen.printReceipt(receiptJson))
        }
    }

    component CategoryPill: AbstractButton {
        Accessible.onPressAction: clicked()
        id: pill
        property string label
        property string arrow
        property bool selected: false
        anchors.verticalCenter: parent.verticalCenter
        height: 38
        leftPadding: 16
        rightPadding: 16
        // Reached with Tab; a click leaves the focus where it was.
        focusPolicy: Qt.TabFocus
        Accessible.role: Accessible.Button
        Accessible.name: label
        Accessible.checkable: true
        Accessible.checked: selected
        Keys.onReturnPressed: clicked()
        Keys.onEnterPressed: clicked()
        background: Rectangle {
            radius: height / 2
            color: pill.selected ? Theme.seed : Theme.card
            border.width: pill.visualFocus ? 2 : pill.selected ? 0 : 1
            border.color: pill.visualFocus ? Theme.text : Theme.border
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

    component ProductCard: Rectangle {
        id: card
        required property int index
        required property string name
        required property string sku
        required property string priceText
        required property string stockText
        required property bool outOfStock
        required property bool inCart
        required property string quantityInCart
        signal tapped()
        signal minus()

        readonly property bool small: width < 120
        readonly property real pad: small ? 8 : 10
        readonly property real textScale: Theme.textScale
        // The grid's current card while the grid has the keyboard.
        readonly property bool keyFocus: GridView.isCurrentItem && GridView.view.activeFocus
        objectName: "productCard" + index
        Accessible.role: Accessible.Button
        Accessible.name: name + ", ₹" + priceText + ", " + (outOfStock ? qsTr("out of stock") : stockText + qsTr(" in stock"))
                         + (inCart ? ", " + quantityInCart + qsTr(" in cart") : "")
        Accessible.onPressAction: tapped()
        radius: 12
        color: Theme.card
        // The keyboard's ring is the card's own border, widened: a grid full of
        // cards is made at once, so a card has no item for it.
        border.width: keyFocus ? 3 : inCart || outOfStock ? 2 : 1
        border.color: keyFocus ? Theme.text
                    : outOfStock ? Theme.redAccent
                    : inCart ? Theme.seed
                    : Qt.rgba(Theme.seed.r, Theme.seed.g, Theme.seed.b, 0.4)

        MouseArea {
            anchors.fill: parent
            onClicked: card.tapped()
        }

        // Plain texts (never markup: they come from the server) placed by hand,
        // laid out at their nominal size and drawn at the theme's scale (as
        // AppText does): a grid full of cards is made at once when the catalogue
        // arrives, so a card has no layout and no wrapper items.
        Text {
            id: nameText
            x: card.pad
            y: card.pad
            width: (card.width - 2 * card.pad - (card.inCart ? 14 : 0)) / card.textScale + 0.01 // clear of the badge
            scale: card.textScale
            transformOrigin: Item.TopLeft
            text: card.name
            textFormat: Text.PlainText
            font.pixelSize: card.small ? 13 : 14
            font.bold: true
            color: Theme.text
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
        }
        Text {
            id: skuText
            x: card.pad
            y: nameText.y + nameText.height * card.textScale + 4
            width: (card.width - 2 * card.pad) / card.textScale + 0.01
            scale: card.textScale
            transformOrigin: Item.TopLeft
            text: qsTr("SKU: ") + card.sku
            textFormat: Text.PlainText
            font.pixelSize: 11
            color: Theme.subtext
            elide: Text.ElideRight
        }
        Text {
            x: card.pad
            y: skuText.y + skuText.height * card.textScale + 4
            width: skuText.width
            scale: card.textScale
            transformOrigin: Item.TopLeft
            text: qsTr("Stock: ") + card.stockText
            textFormat: Text.PlainText
            font.pixelSize: 11
            font.bold: card.outOfStock
            color: card.outOfStock ? Theme.redAccent : Theme.subtext
            elide: Text.ElideRight
        }
        Text {
            x: card.pad
            y: card.height - card.pad - height * card.textScale
            width: (card.width - 2 * card.pad - (card.inCart ? 30 : 0)) / card.textScale + 0.01
            scale: card.textScale
            transformOrigin: Item.TopLeft
            text: "₹" + card.priceText
            textFormat: Text.PlainText
            font.pixelSize: card.small ? 15 : 17
            font.weight: Font.Black
            color: Theme.seed
            elide: Text.ElideRight
        }

        // The count and the minus button exist only while the product is in
        // the cart: most cards never need them, and a grid full of cards is
        // made at once when the catalogue arrives.
        Loader {
            anchors.fill: parent
            active: card.inCart
            sourceComponent: Item {
                Rectangle {
                    objectName: "cartBadge"
                    x: card.width - width + 6
                    y: -6
                    width: Math.max(24, badgeText.implicitWidth + 10)
                    height: 24
                    radius: 12
                    color: Theme.seed
                    AppText {
                        id: badgeText
                        anchors.centerIn: parent
                        text: card.quantityInCart
                        size: 12
                        font.bold: true
                        color: "white"
                    }
                }

                AbstractButton {
                    Accessible.onPressAction: clicked()
                    objectName: "minusButton"
                    anchors.right: parent.right
                    anchors.bottom: parent.bottom
                    anchors.margins: 6
                    width: 28
                    height: 28
                    focusPolicy: Qt.NoFocus
                    Accessible.name: qsTr("Remove one ") + card.name
                    onClicked: card.minus()
                    background: Rectangle {
                        radius: 14
                        color: parent.pressed ? Qt.darker(Theme.redAccent, 1.2) : Theme.redAccent
                    }
                    contentItem: Icon { name: "remove"; size: 18; iconColor: "white" }
                }
            }
        }
    }
}
