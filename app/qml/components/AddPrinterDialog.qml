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
        color: addPrinter.red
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
            Material.accent: addPrinter.red
            onClicked: {
                addPrinterError.text = addPrinter.screenState.printers.inputError(newPrinterName.text, newPrinterIp.text,
                                                                  newPrinterPort.text)
                if (addPrinterError.text.length === 0
                        && addPrinter.screenState.printers.add(newPrinterName.text, newPrinterIp.text, newPrinterPort.text))
                    addPrinter.close()
            }
        }
    }
}
