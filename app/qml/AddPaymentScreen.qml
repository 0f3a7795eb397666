import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Kassora

// The Direct-Pay tab: receive a payment from a customer or add a charge to
// what the customer owes. Every rule lives in AddPaymentScreenState.
Item {
    id: screen
    objectName: "directPayTab"

    readonly property bool isPayment: payState.type === "payment"
    property var pendingSnacks: []

    // Messages wait for the one on screen, so none is lost.
    function showSnack(text, style, ms) {
        if (snackBar.visible)
            pendingSnacks.push({ text: text, style: style, ms: ms })
        else
            snackBar.show(text, style, ms)
    }

    AddPaymentScreenState {
        id: payState
        onSnackBar: (text, style, ms) => screen.showSnack(text, style, ms)
    }

    BusyIndicator {
        objectName: "directPayProgress"
        anchors.centerIn: parent
        visible: payState.loading
        running: visible
        Material.accent: Theme.seed
    }

    component FieldLabel: AppText {
        Layout.topMargin: 10
        size: 13
        font.bold: true
        font.letterSpacing: Theme.tracking(1)
        color: Theme.subtext
    }

    component ToggleHalf: AbstractButton {
        Accessible.onPressAction: clicked()
        id: half
        property bool chosen
        property color fill
        property color chosenText
        property string label
        Layout.fillWidth: true
        Layout.preferredWidth: 1 // two equal halves
        Layout.preferredHeight: 50
        Accessible.name: label
        Accessible.checkable: true
        Accessible.checked: chosen
        Keys.onReturnPressed: clicked()
        Keys.onEnterPressed: clicked()
        background: Rectangle {
            radius: 12
            color: half.chosen ? half.fill : "transparent"
            border.width: half.visualFocus ? 3 : 1
            border.color: half.visualFocus ? Theme.text : half.chosen ? half.fill : Theme.border
        }
        contentItem: AppText {
            text: half.label
            size: 14
            font.weight: Font.Black
            color: half.chosen ? half.chosenText : Theme.text
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideRight
        }
    }

    Flickable {
        id: page
        objectName: "directPayPage"
        anchors.fill: parent
        visible: !payState.loading
        contentHeight: form.implicitHeight + 40
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}
        readonly property KeepFocusInView keepFocusInView: KeepFocusInView { flickable: page }

        ColumnLayout {
            id: form
            x: 20
            y: 20
            width: page.width - 40
            spacing: 8

            AppText { text: qsTr("ADD PAYMENT / CHARGE"); size: 16; font.weight: Font.Black; font.letterSpacing: Theme.tracking(1) }

            RowLayout {
                Layout.fillWidth: true
                Layout.topMargin: 8
                spacing: 10
                ToggleHalf {
                    objectName: "typePayment"
                    label: qsTr("RECEIVE PAYMENT")
                    chosen: screen.isPayment
                    fill: Theme.seed
                    chosenText: "black"
                    onClicked: payState.type = "payment"
                }
                ToggleHalf {
                    objectName: "typeCharge"
                    label: qsTr("ADD DUE CHARGE")
                    chosen: !screen.isPayment
                    fill: Theme.redAccent
                    chosenText: "white"
                    onClicked: payState.type = "adjustment_charge"
                }
            }

            FieldLabel { text: qsTr("SELECT CUSTOMER") }
            ComboBox {
                id: customerCombo
                readonly property DialogTitle listTitle: DialogTitle { popup: customerCombo.popup; title: qsTr("Customers") }
                objectName: "paymentCustomerCombo"
                Layout.fillWidth: true
                model: payState.customers
                textRole: "label"
                valueRole: "id"
                Material.accent: Theme.seed
                Accessible.name: qsTr("SELECT CUSTOMER: ") + displayText
                displayText: payState.selectedCustomerLabel !== "" ? payState.selectedCustomerLabel : qsTr("Choose a Customer...")
                // Drawn through AppText: the control's own label would round its font.
                leftPadding: 12
                contentItem: AppText {
                    text: customerCombo.displayText
                    size: 14
                    color: customerCombo.enabled ? customerCombo.Material.foreground : customerCombo.Material.hintTextColor
                    elide: Text.ElideRight
                    verticalAlignment: Text.AlignVCenter
                }
                onActivated: (i) => payState.selectCustomer(valueAt(i))
                delegate: ItemDelegate {
                    Accessible.onPressAction: clicked()
                    required property var modelData
                    required property int index
                    objectName: "paymentCustomer" + index
                    width: customerCombo.width
                    Accessible.name: modelData.label
                    highlighted: modelData.id === payState.selectedCustomerId
                    contentItem: AppText { text: modelData.label; size: 14; elide: Text.ElideRight; verticalAlignment: Text.AlignVCenter }
                }
            }

            FieldLabel { text: qsTr("AMOUNT (₹)") }
            LoginField {
                objectName: "paymentAmountField"
                Accessible.name: qsTr("AMOUNT (₹)")
                Layout.fillWidth: true
                iconName: "currency_rupee"
                placeholderText: "0.00"
                inputMethodHints: Qt.ImhFormattedNumbersOnly
                text: payState.amountText
                onTextEdited: payState.amountText = text
            }

            FieldLabel { visible: screen.isPayment; text: qsTr("PAYMENT METHOD") }
            RowLayout {
                visible: screen.isPayment
                Layout.fillWidth: true
                spacing: 8
                Repeater {
                    model: ["cash", "upi", "card"]
                    delegate: AbstractButton {
                        Accessible.onPressAction: clicked()
                        id: chip
                        required property string modelData
                        readonly property bool chosen: payState.paymentMethod === modelData
                        objectName: "method_" + modelData
                        Layout.fillWidth: true
                        Layout.preferredWidth: 1 // three equal parts
                        Layout.preferredHeight: 44
                        Accessible.name: modelData.toUpperCase()
                        Accessible.checkable: true
                        Accessible.checked: chosen
                        onClicked: payState.paymentMethod = modelData
                        Keys.onReturnPressed: clicked()
                        Keys.onEnterPressed: clicked()
                        background: Rectangle {
                            radius: 10
                            color: chip.chosen ? Theme.seed : "transparent"
                            border.width: chip.visualFocus ? 2 : 1
                            border.color: chip.visualFocus ? Theme.text : chip.chosen ? Theme.seed : Theme.border
                        }
                        contentItem: AppText {
                            text: chip.modelData.toUpperCase()
                            size: 13
                            font.bold: true
                            color: chip.chosen ? "black" : Theme.text
                            horizontalAlignment: Text.AlignHCenter
                            verticalAlignment: Text.AlignVCenter
                        }
                    }
                }
            }

            FieldLabel { text: qsTr("REMARKS (OPTIONAL)") }
            LoginField {
                objectName: "paymentRemarksField"
                Accessible.name: qsTr("REMARKS (OPTIONAL)")
                Layout.fillWidth: true
                iconName: "notes"
                placeholderText: qsTr("Enter details...")
                text: payState.remarksText
                onTextEdited: payState.remarksText = text
            }

            Button {
                Accessible.onPressAction: clicked()
                id: confirm
                objectName: "confirmPaymentButton"
                Layout.fillWidth: true
                Layout.topMargin: 16
                Layout.preferredHeight: 60
                highlighted: true
                enabled: !payState.submitting
                Material.accent: screen.isPayment ? Theme.seed : Theme.redAccent
                Accessible.name: screen.isPayment ? qsTr("CONFIRM PAYMENT") : qsTr("CONFIRM CHARGE")
                onClicked: payState.submitPayment()
                Keys.onReturnPressed: clicked()
                Keys.onEnterPressed: clicked()
                FocusRing {}
                contentItem: Item {
                    AppText {
                        anchors.centerIn: parent
                        visible: !payState.submitting
                        text: screen.isPayment ? qsTr("CONFIRM PAYMENT") : qsTr("CONFIRM CHARGE")
                        size: 17
                        font.weight: Font.Black
                        font.letterSpacing: Theme.tracking(1)
                        color: "white"
                    }
                    BusyIndicator {
                        anchors.centerIn: parent
                        width: 32
                        height: 32
                        visible: payState.submitting
                        running: visible
                        Material.accent: "white"
                    }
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
