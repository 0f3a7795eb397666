import QtQuick
import QtQuick.Controls
import Kassora

// A floating message at the bottom of the screen.
// style: "error" (red accent, white text), "success" (green) and "offline"
// (orange), both with black text, and "info" (grey, white text).
Rectangle {
    id: bar
    objectName: "snackBar"
    property alias text: label.text
    property string style: "error"

    function show(message, messageStyle, durationMs) {
        label.text = message
        bar.style = messageStyle || "error"
        hideTimer.interval = durationMs > 0 ? durationMs : 4000
        bar.visible = true
        hideTimer.restart()
    }

    visible: false
    z: 1000
    anchors.horizontalCenter: parent.horizontalCenter
    anchors.bottom: parent.bottom
    anchors.bottomMargin: 24
    width: Math.min(parent.width - 32, 560)
    height: label.implicitHeight + 28
    radius: 8
    color: style === "success" ? Theme.success : style === "offline" ? Theme.orange
         : style === "info" ? "#616161" : Theme.redAccent
    // Read out as it appears.
    Accessible.role: Accessible.AlertMessage
    Accessible.name: label.text

    AppText {
        id: label
        objectName: "snackBarText"
        anchors.fill: parent
        anchors.margins: 14
        size: 15
        // White on red; black on the green and orange of success and offline work.
        color: bar.style === "error" || bar.style === "info" ? "white" : "black"
        font.bold: true
        wrapMode: Text.Wrap
        verticalAlignment: Text.AlignVCenter
        Accessible.ignored: true
    }
    Timer { id: hideTimer; onTriggered: bar.visible = false }
}
