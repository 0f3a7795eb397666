import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Kassora

// The home frame's drawer: the user, the tab entries, sign-out and the
// version. Made by the frame on first use (LazyPopup).
Drawer {
    id: drawer
    // The home frame it belongs to: its tabs, its state, its colours.
    required property var frame
    objectName: "drawer"
    width: Math.min(frame.width * 0.8, 304)
    height: frame.height
    // Takes the keys while open: Tab walks its entries, Esc closes it.
    focus: true
    readonly property FocusReturn focusReturn: FocusReturn { popup: drawer }
    readonly property DialogTitle dialogTitle: DialogTitle { popup: drawer; title: qsTr("Menu") }
    background: Rectangle { color: Theme.surface }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: 176
            color: Qt.rgba(frame.accent.r, frame.accent.g, frame.accent.b, Theme.dark ? 0.18 : 0.1)
            Column {
                anchors.left: parent.left
                anchors.bottom: parent.bottom
                anchors.margins: 20
                spacing: 6
                Rectangle {
                    width: 64; height: 64; radius: 32
                    color: Qt.rgba(frame.accent.r, frame.accent.g, frame.accent.b, 0.18)
                    Icon { anchors.centerIn: parent; name: frame.avatarIcon; size: 36; iconColor: frame.accent }
                }
                AppText {
                    objectName: "drawerUserName"
                    text: frame.homeState.userName
                    size: 20
                    font.weight: Font.Black
                }
                AppText {
                    objectName: "drawerSubtitle"
                    text: frame.subtitle
                    size: 14
                    color: Theme.subtext
                }
            }
        }

        Repeater {
            model: frame.tabs
            delegate: ItemDelegate {
                id: entry
                required property var modelData
                required property int index
                objectName: "drawerEntry" + index
                Layout.fillWidth: true
                highlighted: frame.homeState.selectedIndex === index
                focusPolicy: Qt.TabFocus
                Accessible.name: modelData.drawerLabel
                Accessible.onPressAction: clicked()
                Keys.onReturnPressed: clicked()
                Keys.onEnterPressed: clicked()
                onClicked: {
                    drawer.close()
                    frame.homeState.onItemTapped(index)
                }
                contentItem: Row {
                    spacing: 24
                    Icon { name: entry.modelData.icon; iconColor: frame.accent; anchors.verticalCenter: parent.verticalCenter }
                    AppText {
                        anchors.verticalCenter: parent.verticalCenter
                        text: entry.modelData.drawerLabel
                        size: 15
                        font.bold: true
                    }
                }
            }
        }

        MenuSeparator { Layout.fillWidth: true }

        ItemDelegate {
            objectName: "logoutEntry"
            Layout.fillWidth: true
            enabled: !frame.homeState.loggingOut
            focusPolicy: Qt.TabFocus
            Accessible.name: qsTr("Logout")
            Accessible.onPressAction: clicked()
            Keys.onReturnPressed: clicked()
            Keys.onEnterPressed: clicked()
            onClicked: frame.homeState.handleLogout()
            contentItem: Row {
                spacing: 24
                Icon { name: "logout"; iconColor: Theme.redAccent; anchors.verticalCenter: parent.verticalCenter }
                AppText {
                    anchors.verticalCenter: parent.verticalCenter
                    text: qsTr("Logout")
                    size: 15
                    font.bold: true
                    color: Theme.redAccent
                }
            }
        }
        Item { Layout.fillHeight: true }

        AppText {
            objectName: "aboutLine"
            Layout.fillWidth: true
            Layout.margins: 16
            text: qsTr("About: Kassora ") + Qt.application.version
            size: 12
            color: Theme.subtext
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }
}
