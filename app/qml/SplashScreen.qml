import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Kassora

Page {
    id: screen
    objectName: "splashScreen"
    signal showLogin()

    SplashScreenState {
        id: splashState
        onShowLogin: screen.showLogin()
    }

    background: Rectangle { color: Theme.dark ? "#000000" : "#FFFFFF" }

    // The slow pulse behind everything: grows 0.8 → 1.5 while fading 0.6 → 0.
    Rectangle {
        id: pulse
        objectName: "splashPulse"
        anchors.centerIn: parent
        width: 220; height: 220; radius: 110
        color: "#A7F3D0"
        scale: 0.8
        opacity: 0.6
        SequentialAnimation {
            running: true
            loops: Animation.Infinite
            ParallelAnimation {
                NumberAnimation { target: pulse; property: "scale"; from: 0.8; to: 1.5; duration: 2000; easing.type: Easing.InOutQuad }
                NumberAnimation { target: pulse; property: "opacity"; from: 0.6; to: 0.0; duration: 2000; easing.type: Easing.InOutQuad }
            }
            ParallelAnimation {
                NumberAnimation { target: pulse; property: "scale"; from: 1.5; to: 0.8; duration: 2000; easing.type: Easing.InOutQuad }
                NumberAnimation { target: pulse; property: "opacity"; from: 0.0; to: 0.6; duration: 2000; easing.type: Easing.InOutQuad }
            }
        }
    }

    Column {
        anchors.centerIn: parent
        spacing: 28

        Rectangle {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 120; height: 120; radius: 60
            color: Theme.dark ? "#0B2B20" : "#ECFDF5"
            border.color: Theme.seed
            border.width: 2
            Icon { anchors.centerIn: parent; name: "business_center"; size: 60; iconColor: Theme.seed }
        }
        AppText {
            objectName: "splashBrand"
            anchors.horizontalCenter: parent.horizontalCenter
            text: qsTr("Kassora")
            size: 44
            font.weight: Font.Black
            font.letterSpacing: Theme.tracking(6)
        }
        BusyIndicator {
            anchors.horizontalCenter: parent.horizontalCenter
            running: true
            Material.accent: Theme.seed
        }
    }
}
