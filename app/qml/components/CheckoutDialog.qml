import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Kassora

// Review of the cart with line discounts, customer, discount on the whole
// cart, payment method and totals; "CONFIRM SALE" hands over to the state.
Popup {
    id: dialog
    readonly property DialogTitle dialogTitle: DialogTitle { popup: dialog; title: qsTr("CHECKOUT") }
    objectName: "checkoutDialogPopup"
    readonly property FocusReturn focusReturn: FocusReturn { popup: dialog }

    property PosScreenState screenState
    signal newCustomerRequested()

    readonly property string selectedCustomerLabel: {
        const id = screenState ? screenState.selectedCustomerId : ""
        if (id === "")
            return ""
        const customers = screenState.customers
        for (let i = 0; i < customers.length; ++i)
            if (customers[i].id === id)
                return customers[i].label
        return ""
    }

    parent: Overlay.overlay
    // A popup sits in the window's overlay, outside the screens: it takes the theme itself.
    Material.theme: Theme.dark ? Material.Dark : Material.Light
    Material.accent: Theme.seed
    // The screen behind darkens in both themes.
    Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.5) }
    anchors.centerIn: parent
    width: parent ? (parent.width <= 700 ? parent.width : 600) : 600
    height: parent ? Math.min(implicitHeight, parent.height * 0.9) : implicitHeight
    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    padding: 0
    // The discount field starts empty each time, whatever the discount is.
    onAboutToShow: {
        globalDiscountField.text = ""
        globalDiscountField.focus = true
    }

    background: Rectangle { radius: 16; color: Theme.card }

    contentItem: ColumnLayout {
        objectName: "checkoutDialog"
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 20
            Layout.rightMargin: 8
            Layout.topMargin: 8
            AppText {
                Layout.fillWidth: true
                text: qsTr("CHECKOUT")
                size: 20
                font.weight: Font.Black
                font.letterSpacing: Theme.tracking(1)
            }
            ToolButton {
                Accessible.onPressAction: clicked()
                objectName: "closeCheckoutButton"
                // Esc closes from the keyboard.
                focusPolicy: Qt.NoFocus
                Accessible.name: qsTr("Close")
                contentItem: Icon { name: "close"; iconColor: Theme.subtext }
                onClicked: dialog.close()
            }
        }
        Rectangle { Layout.fillWidth: true; Layout.preferredHeight: 1; color: Theme.border }

        Flickable {
            id: body
            objectName: "checkoutBody"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.preferredHeight: sections.implicitHeight + 32
            Layout.minimumHeight: 80
            contentWidth: width
            contentHeight: sections.implicitHeight + 32
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {}
            readonly property KeepFocusInView keepFocusInView: KeepFocusInView { flickable: body }

            ColumnLayout {
                id: sections
                x: 20
                y: 16
                width: body.width - 40
                spacing: 10

                SectionTitle { text: qsTr("CART ITEMS") }
                Repeater {
                    // By count, so typing a line discount does not rebuild the panels.
                    model: dialog.screenState ? dialog.screenState.cartLineCount : 0
                    delegate: LinePanel {}
                }

                RowLayout {
                    Layout.fillWidth: true
                    Layout.topMargin: 8
                    SectionTitle { Layout.fillWidth: true; text: qsTr("CUSTOMER") }
                    Button {
                        Accessible.onPressAction: clicked()
                        objectName: "newCustomerButton"
                        flat: true
                        Material.foreground: Theme.seed
                        Accessible.name: qsTr("New customer")
                        onClicked: dialog.newCustomerRequested()
                        Keys.onReturnPressed: clicked()
                        Keys.onEnterPressed: clicked()
                        FocusRing {}
                        contentItem: Row {
                            spacing: 6
                            Icon { anchors.verticalCenter: parent.verticalCenter; name: "add_circle_outline"; size: 20; iconColor: Theme.seed }
                            AppText { anchors.verticalCenter: parent.verticalCenter; text: qsTr("NEW"); size: 14; font.bold: true; color: Theme.seed }
                        }
                    }
                }
                ComboBox {
                    id: customerCombo
                    readonly property DialogTitle listTitle: DialogTitle { popup: customerCombo.popup; title: qsTr("Customers") }
                    objectName: "customerCombo"
                    Layout.fillWidth: true
                    model: dialog.screenState ? dialog.screenState.customers : []
                    textRole: "label"
                    valueRole: "id"
                    Material.accent: Theme.seed
                    Accessible.name: qsTr("CUSTOMER: ") + displayText
                    displayText: dialog.selectedCustomerLabel !== "" ? dialog.selectedCustomerLabel : qsTr("Walk-in Customer (Default)")
                    // Drawn through AppText: the control's own label would round its font.
                    leftPadding: 12
                    contentItem: AppText {
                        text: customerCombo.displayText
                        size: 14
                        color: customerCombo.enabled ? customerCombo.Material.foreground : customerCombo.Material.hintTextColor
                        elide: Text.ElideRight
                        verticalAlignment: Text.AlignVCenter
                    }
                    onActivated: (i) => dialog.screenState.selectCustomer(valueAt(i))
                    delegate: ItemDelegate {
                        Accessible.onPressAction: clicked()
                        required property var modelData
                        required property int index
                        objectName: "customerItem" + index
                        width: customerCombo.width
                        Accessible.name: modelData.label
                        highlighted: modelData.id === dialog.screenState.selectedCustomerId
                        contentItem: AppText { text: modelData.label; size: 14; elide: Text.ElideRight; verticalAlignment: Text.AlignVCenter }
                    }
                }

                SectionTitle { Layout.topMargin: 8; text: qsTr("GLOBAL DISCOUNT (₹)") }
                AppTextField {
                    id: globalDiscountField
                    objectName: "globalDiscountField"
                    focus: true
                    Layout.fillWidth: true
                    placeholderText: "0.00"
                    inputMethodHints: Qt.ImhFormattedNumbersOnly
                    size: 16
                    color: Theme.text
                    placeholderTextColor: Theme.subtext
                    selectByMouse: true
                    Material.accent: Theme.seed
                    Accessible.name: qsTr("Global discount in rupees")
                    onTextEdited: dialog.screenState.setGlobalDiscountText(text)
                    // Enter moves on to the payment method; only CONFIRM SALE sells.
                    onAccepted: input.nextItemInFocusChain().forceActiveFocus(Qt.TabFocusReason)
                }

                SectionTitle { Layout.topMargin: 8; text: qsTr("PAYMENT METHOD") }
                RowLayout {
                    Layout.fillWidth: true
                    spacing: 8
                    Repeater {
                        model: ["cash", "upi", "card", "credit"]
                        delegate: AbstractButton {
                            Accessible.onPressAction: clicked()
                            id: method
                            required property string modelData
                            readonly property bool chosen: dialog.screenState && dialog.screenState.paymentMethod === modelData
                            objectName: "payment_" + modelData
                            Layout.fillWidth: true
                            Layout.preferredWidth: 1 // four equal parts
                            Layout.preferredHeight: 44
                            focusPolicy: Qt.StrongFocus
                            Accessible.name: modelData.toUpperCase()
                            Accessible.checkable: true
                            Accessible.checked: chosen
                            onClicked: dialog.screenState.paymentMethod = modelData
                            Keys.onReturnPressed: clicked()
                            Keys.onEnterPressed: clicked()
                            background: Rectangle {
                                radius: 10
                                color: method.chosen ? Theme.seed : "transparent"
                                border.width: method.visualFocus ? 2 : 1
                                border.color: method.visualFocus ? Theme.text : method.chosen ? Theme.seed : Theme.border
                            }
                            contentItem: AppText {
                                text: method.modelData.toUpperCase()
                                size: 13
                                font.bold: true
                                color: method.chosen ? "black" : Theme.text
                                horizontalAlignment: Text.AlignHCenter
                                verticalAlignment: Text.AlignVCenter
                            }
                        }
                    }
                }
            }
        }

        Rectangle { Layout.fillWidth: true; Layout.preferredHeight: 1; color: Theme.border }
        ColumnLayout {
            Layout.fillWidth: true
            Layout.margins: 20
            spacing: 6
            TotalRow { label: qsTr("Cart Subtotal"); value: "₹" + (dialog.screenState ? dialog.screenState.cartTotal.toFixed(2) : "") }
            TotalRow { label: qsTr("Global Discount"); value: "- ₹" + (dialog.screenState ? dialog.screenState.globalDiscount.toFixed(2) : "") }
            Rectangle { Layout.fillWidth: true; Layout.preferredHeight: 1; color: Theme.border }
            RowLayout {
                Layout.fillWidth: true
                AppText { Layout.fillWidth: true; text: qsTr("FINAL TOTAL"); size: 16; font.weight: Font.Black }
                AppText {
                    objectName: "finalTotal"
                    text: "₹" + (dialog.screenState ? dialog.screenState.finalTotal.toFixed(2) : "")
                    size: 26
                    font.weight: Font.Black
                    color: Theme.seed
                }
            }
            Button {
                Accessible.onPressAction: clicked()
                objectName: "confirmSaleButton"
                Layout.fillWidth: true
                Layout.topMargin: 6
                Layout.preferredHeight: 54
                highlighted: true
                enabled: dialog.screenState && !dialog.screenState.sending
                Material.accent: Theme.seed
                Accessible.name: qsTr("CONFIRM SALE")
                onClicked: dialog.screenState.checkout()
                Keys.onReturnPressed: clicked()
                Keys.onEnterPressed: clicked()
                FocusRing {}
                contentItem: AppText {
                    text: qsTr("CONFIRM SALE")
                    size: 17
                    font.weight: Font.Black
                    font.letterSpacing: Theme.tracking(1)
                    color: "white"
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
            }
        }
    }

    component SectionTitle: AppText {
        size: 12
        font.bold: true
        font.letterSpacing: Theme.tracking(1)
        color: Theme.subtext
    }

    component TotalRow: RowLayout {
        property string label
        property string value
        Layout.fillWidth: true
        AppText { Layout.fillWidth: true; text: parent.label; size: 14; color: Theme.subtext }
        AppText { text: parent.value; size: 14; font.bold: true }
    }

    component LinePanel: Rectangle {
        id: panel
        required property int index
        readonly property var line: dialog.screenState.cart[index] || ({})
        objectName: "cartLine" + index
        Layout.fillWidth: true
        implicitHeight: lineColumn.implicitHeight + 20
        radius: 10
        color: Theme.fieldFill
        border.color: Theme.border

        ColumnLayout {
            id: lineColumn
            anchors.fill: parent
            anchors.margins: 10
            anchors.rightMargin: 4
            spacing: 4
            RowLayout {
                Layout.fillWidth: true
                AppText {
                    Layout.fillWidth: true
                    text: panel.line.name || ""
                    size: 15
                    font.bold: true
                    elide: Text.ElideRight
                }
                ToolButton {
                    Accessible.onPressAction: clicked()
                    objectName: "removeLine" + panel.index
                    implicitWidth: 36
                    implicitHeight: 36
                    focusPolicy: Qt.TabFocus
                    Accessible.name: qsTr("Remove ") + (panel.line.name || "")
                    Keys.onReturnPressed: clicked()
                    Keys.onEnterPressed: clicked()
                    contentItem: Icon { name: "delete"; size: 20; iconColor: Theme.redAccent }
                    onClicked: dialog.screenState.removeLine(panel.index)
                }
            }
            RowLayout {
                Layout.fillWidth: true
                Layout.rightMargin: 6
                spacing: 12
                ColumnLayout {
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    spacing: 2
                    AppText { text: qsTr("Price"); size: 11; color: Theme.subtext }
                    AppText { Layout.fillWidth: true; text: panel.line.priceText || ""; size: 13; elide: Text.ElideRight }
                }
                ColumnLayout {
                    Layout.preferredWidth: 90
                    spacing: 2
                    AppText { text: qsTr("Disc (₹)"); size: 11; color: Theme.subtext }
                    AppTextField {
                        id: discountField
                        objectName: "lineDiscount" + panel.index
                        Accessible.name: qsTr("Disc (₹) ") + (panel.line.name || "")
                        Layout.preferredWidth: 90
                        placeholderText: "0.0"
                        inputMethodHints: Qt.ImhFormattedNumbersOnly
                        size: 13
                        color: Theme.text
                        placeholderTextColor: Theme.subtext
                        topPadding: 4
                        bottomPadding: 4
                        selectByMouse: true
                        Material.accent: Theme.seed
                        // Set on opening only: the state rewrites the number, the field keeps what is typed.
                        Component.onCompleted: text = panel.line.discountText || ""
                        Connections {
                            target: dialog
                            function onAboutToShow() { discountField.text = panel.line.discountText || "" }
                        }
                        onTextEdited: dialog.screenState.setLineDiscount(panel.index, text)
                    }
                }
                ColumnLayout {
                    Layout.preferredWidth: 96
                    spacing: 2
                    AppText { Layout.alignment: Qt.AlignRight; text: qsTr("Total"); size: 11; color: Theme.subtext }
                    AppText {
                        objectName: "lineTotal" + panel.index
                        Layout.alignment: Qt.AlignRight
                        text: panel.line.totalText || ""
                        size: 14
                        font.bold: true
                    }
                }
            }
        }
    }
}
