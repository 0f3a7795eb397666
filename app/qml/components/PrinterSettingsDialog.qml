import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Kassora

// "Printer Settings": the network printers tickets can go to.
SmallDialog {
    id: printerSettings
    required property var screenState // ResPosScreenState
    signal addRequested()
    objectName: "printerSettingsPopup"
    title: qsTr("Printer Settings")
    RoundButton {
        Accessible.onPressAction: clicked()
        objectName: "addPrinterButton"
        Keys.onReturnPressed: clicked()
        Keys.onEnterPressed: clicked()
        Layout.alignment: Qt.AlignRight
        Layout.topMargin: -52
        flat: true
        Accessible.name: qsTr("Add printer")
        onClicked: printerSettings.addRequested()
        contentItem: Icon { name: "add_circle"; iconColor: printerSettings.red }
    }
    Item {
        Layout.preferredWidth: 350
        Layout.fillWidth: true
        Layout.preferredHeight: 300
        AppText {
            objectName: "noPrinters"
            anchors.centerIn: parent
            visible: printerSettings.screenState.printers.list.length === 0
            text: qsTr("No printers added.")
            size: 15
            color: Theme.subtext
        }
        ListView {
            id: printerList
            readonly property KeepFocusInView keepFocusInView: KeepFocusInView { flickable: printerList }
            anchors.fill: parent
            clip: true
            model: printerSettings.screenState.printers.list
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
                        AppText {
                            text: parent.parent.parent.modelData.address
                                  + (parent.parent.parent.modelData.asImage ? qsTr(" • image, ") + parent.parent.parent.modelData.paperText : "")
                            size: 12
                            color: Theme.subtext
                        }
                    }
                    // Tickets as an image, for scripts the printer's own characters lack.
                    Switch {
                        objectName: "printerImage"
                        checked: parent.parent.modelData.asImage
                        Accessible.name: qsTr("Print ") + parent.parent.modelData.name + qsTr(" tickets as image")
                        Material.accent: printerSettings.red
                        onToggled: printerSettings.screenState.printers.setPrintAsImage(parent.parent.index,
                                                                                         parent.parent.modelData.printerKey, checked)
                        Keys.onReturnPressed: { toggle(); toggled() }
                        Keys.onEnterPressed: { toggle(); toggled() }
                    }
                    RoundButton {
                        Accessible.onPressAction: clicked()
                        objectName: "deletePrinter"
                        Keys.onReturnPressed: clicked()
                        Keys.onEnterPressed: clicked()
                        flat: true
                        Accessible.name: qsTr("Delete ") + parent.parent.modelData.name
                        onClicked: printerSettings.screenState.printers.remove(parent.parent.index, parent.parent.modelData.printerKey)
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
        text: qsTr("CLOSE")
        Accessible.name: text
        flat: true
        onClicked: printerSettings.close()
    }
}
