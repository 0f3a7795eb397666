import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material

// The smallest Qt Quick Controls window in the Material style: the floor
// Kassora's start-up is compared with.
Page {
    Material.theme: Material.Light
    Label {
        anchors.centerIn: parent
        text: "Kassora"
        font.pixelSize: 44
    }
}
