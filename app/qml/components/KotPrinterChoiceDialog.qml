import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Kassora

// "Select KOT Printer": the ticket built on PRINT KOT goes to the printer tapped.
SmallDialog {
    id: kotChoice
    signal printerChosen(int index)
    objectName: "kotChoicePopup"
    property var printers: []
    function offer(list) {
        printers = list
        open()
    }
    title: qsTr("Select KOT Printer")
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
                kotChoice.printerChosen(index)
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
                Icon { name: "print"; size: 20; iconColor: kotChoice.red }
                ColumnLayout {
                    spacing: 0
                    AppText { text: parent.parent.parent.modelData.name; size: 15; font.bold: true }
                    AppText { text: parent.parent.parent.modelData.address; size: 12; color: Theme.subtext }
                }
            }
        }
    }
}
