import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Kassora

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
    title: qsTr("KOT Sent")
    titleIcon: "check_circle"
    titleColor: Theme.success
    AppText { objectName: "kotSentPrinter"; text: qsTr("Printer: ") + kotSent.printerName; size: 15; font.bold: true }
    Rectangle { Layout.fillWidth: true; height: 1; color: Theme.border }
    Repeater {
        model: kotSent.items
        AppText {
            required property var modelData
            text: modelData.qty + qsTr("x ") + modelData.name
            size: 15
            font.weight: Font.DemiBold
        }
    }
    Timer { id: kotSentTimer; interval: 3000; onTriggered: kotSent.close() }
}
