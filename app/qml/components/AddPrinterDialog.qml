import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Kassora

// "Add Printer": a name and an address are needed; nothing happens without them.
SmallDialog {
    id: addPrinter
    required property var screenState // ResPosScreenState
    objectName: "addPrinterPopup"
    function openEmpty() {
        newPrinterName.text = ""
        newPrinterIp.text = ""
        newPrinterPort.text = "9100"
        printAsImage.checked = false
        paper80.checked = true
        addPrinterError.text = ""
        open()
        newPrinterName.forceActiveFocus()
    }
    title: qsTr("Add Printer")
    titleColor: Theme.text
    AppTextField { id: newPrinterName; objectName: "printerName"; Layout.fillWidth: true; Layout.preferredWidth: 310; placeholderText: qsTr("Printer Name (e.g. Kitchen)"); size: 15; color: Theme.text }
    AppTextField { id: newPrinterIp; objectName: "printerIp"; Layout.fillWidth: true; placeholderText: qsTr("IP Address"); size: 15; color: Theme.text }
    AppTextField {
        id: newPrinterPort
        objectName: "printerPort"
        Layout.fillWidth: true
        placeholderText: qsTr("Port")
        inputMethodHints: Qt.ImhDigitsOnly
        size: 15
        color: Theme.text
        // Tab into the field selects "9100", so typing replaces it.
        onActiveFocusChanged: if (activeFocus) input.selectAll()
    }
    // For printers whose own characters cannot show Indian scripts: the
    // ticket goes as an image as wide as the roll.
    CheckBox {
        id: printAsImage
        objectName: "printAsImage"
        Layout.fillWidth: true
        text: qsTr("Print as image")
        Accessible.name: text
        Material.accent: addPrinter.red
        Keys.onReturnPressed: toggle()
        Keys.onEnterPressed: toggle()
    }
    RowLayout {
        visible: printAsImage.checked
        Layout.fillWidth: true
        Layout.leftMargin: 32
        spacing: 4
        AppText { text: qsTr("Paper"); size: 14; color: Theme.subtext }
        RadioButton { id: paper80; objectName: "paper80"; text: qsTr("80 mm"); checked: true; Accessible.name: qsTr("Paper 80 mm"); Material.accent: addPrinter.red }
        RadioButton { id: paper58; objectName: "paper58"; text: qsTr("58 mm"); Accessible.name: qsTr("Paper 58 mm"); Material.accent: addPrinter.red }
    }
    AppText {
        id: addPrinterError
        objectName: "addPrinterError"
        Layout.fillWidth: true
        Layout.preferredWidth: 310
        visible: text.length > 0
        wrapMode: Text.WordWrap
        color: addPrinter.red
        size: 13
        Accessible.role: Accessible.AlertMessage
        Accessible.name: text
    }
    RowLayout {
        Layout.alignment: Qt.AlignRight
        Button { objectName: "addPrinterCancel"; text: qsTr("CANCEL"); flat: true; Accessible.name: text; Accessible.onPressAction: clicked(); onClicked: addPrinter.close(); Keys.onReturnPressed: clicked(); Keys.onEnterPressed: clicked() }
        Button {
            Accessible.onPressAction: clicked()
            objectName: "addPrinterSave"
            Keys.onReturnPressed: clicked()
            Keys.onEnterPressed: clicked()
            text: qsTr("SAVE")
            Accessible.name: text
            highlighted: true
            Material.accent: addPrinter.red
            onClicked: {
                addPrinterError.text = addPrinter.screenState.printers.inputError(newPrinterName.text, newPrinterIp.text,
                                                                  newPrinterPort.text)
                if (addPrinterError.text.length === 0
                        && addPrinter.screenState.printers.add(newPrinterName.text, newPrinterIp.text, newPrinterPort.text,
                                                               printAsImage.checked, paper58.checked ? 58 : 80))
                    addPrinter.close()
            }
        }
    }
}
