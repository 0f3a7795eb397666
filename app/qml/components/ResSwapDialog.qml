import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Kassora

// "Select Table to Swap": every table, then the other open slots.
SmallDialog {
    id: swapDialog
    required property var screenState // ResPosScreenState
    // The order moved: back to the cart.
    signal swapped()
    objectName: "swapDialogPopup"
    property var candidates: []
    function openSwap() {
        candidates = swapDialog.screenState.pills.swapCandidates()
        open()
    }
    title: qsTr("Select Table to Swap")
    titleColor: Theme.text
    ListView {
        id: swapList
        readonly property KeepFocusInView keepFocusInView: KeepFocusInView { flickable: swapList }
        objectName: "swapList"
        implicitWidth: 350
        implicitHeight: 350
        clip: true
        model: swapDialog.candidates
        delegate: ItemDelegate {
            Accessible.onPressAction: clicked()
            required property string modelData
            readonly property bool occupied: swapDialog.screenState.pills.revision >= 0 && swapDialog.screenState.pills.booked(modelData)
            objectName: "swapTo_" + modelData
            focusPolicy: Qt.TabFocus
            Keys.onReturnPressed: clicked()
            Keys.onEnterPressed: clicked()
            width: ListView.view.width
            Accessible.name: modelData + (occupied ? qsTr(", Occupied") : "")
            onClicked: {
                swapDialog.close()
                swapDialog.screenState.pills.swapTo(modelData)
                swapDialog.swapped()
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
                    text: qsTr("Occupied")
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
        text: qsTr("CANCEL")
        Accessible.name: text
        flat: true
        onClicked: swapDialog.close()
    }
}
