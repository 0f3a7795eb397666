import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Controls.Material.impl
import QtQuick.Layouts
import Kassora

// The frame both home screens share: app bar, drawer with the user and the
// tab entries, bottom bar, and only the selected tab's screen alive.
Page {
    id: frame

    required property var homeState            // DashboardScreenState or ResDashboardScreenState
    required property color accent
    required property string subtitle          // under the user name in the drawer
    required property string avatarIcon
    // [{label, drawerLabel, icon}] in tab order
    required property var tabs
    // one Component per tab; created only while its tab is selected
    required property var tabComponents
    property Component placeholderComponent
    property bool appBarShown: true
    property color appBarColor: Theme.appBar
    property color appBarForeground: Theme.appBarForeground
    function openDrawer() { lazyDrawer.get().open() }

    background: Rectangle { color: Theme.background }
    // Tab and screen readers follow the order of the frame's children: the tabs go last,
    // after the app bar and the screen.
    Component.onCompleted: {
        const tabs = footer
        tabs.parent = null
        tabs.parent = frame
    }
    // A tap on the frame outside any control takes the keyboard focus from a text field.
    focusPolicy: Qt.ClickFocus

    header: AppBar {
        objectName: "appBar"
        visible: frame.appBarShown
        height: visible ? implicitHeight : 0
        background: Rectangle {
            color: frame.appBarColor
            Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: Qt.rgba(0, 0, 0, 0.25) }
        }
        RowLayout {
            anchors.fill: parent
            ToolButton {
                Accessible.onPressAction: clicked()
                objectName: "drawerButton"
                Accessible.name: qsTr("Open menu")
                Keys.onReturnPressed: clicked()
                Keys.onEnterPressed: clicked()
                contentItem: Icon { name: "menu"; iconColor: frame.appBarForeground }
                onClicked: frame.openDrawer()
            }
            AppText {
                objectName: "appBarTitle"
                Layout.fillWidth: true
                text: frame.homeState.appBarTitle
                size: 20
                font.weight: Font.Black
                font.letterSpacing: Theme.tracking(2)
                color: frame.appBarForeground
                elide: Text.ElideRight
            }
        }
    }

    Loader {
        id: body
        objectName: "tabBody"
        anchors.fill: parent
        sourceComponent: {
            const i = frame.homeState.selectedIndex
            return i >= 0 && i < frame.tabComponents.length ? frame.tabComponents[i] : frame.placeholderComponent
        }
    }

    footer: Rectangle {
        objectName: "bottomBar"
        implicitHeight: 64
        color: Theme.surface
        Rectangle { width: parent.width; height: 1; color: Theme.border }
        RowLayout {
            anchors.fill: parent
            spacing: 0
            Repeater {
                model: frame.tabs
                // A tab button, for its page-tab role; laid out as the list entry it replaced.
                delegate: TabButton {
                    id: tabButton
                    required property var modelData
                    required property int index
                    readonly property bool selected: frame.homeState.selectedIndex === index
                    objectName: "bottomTab" + index
                    // Equal shares of the bar, whatever their labels.
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    Layout.minimumWidth: 0
                    Layout.fillHeight: true
                    padding: 16
                    verticalPadding: 8
                    // The selected tab is the state's; the button keeps no checked state of its own.
                    checkable: false
                    // Reached with Tab; a tap does not take the focus from a field.
                    focusPolicy: Qt.TabFocus
                    Accessible.name: modelData.label
                    Accessible.selectable: true
                    Accessible.selected: selected
                    Accessible.onPressAction: clicked()
                    Keys.onReturnPressed: clicked()
                    Keys.onEnterPressed: clicked()
                    onClicked: frame.homeState.onItemTapped(index)
                    // The style's ripple, with a one-pixel corner: with none, the
                    // software renderer paints and keeps a disc as wide as the tab's
                    // diagonal (about 0.4 MB a tab) for a highlight clipped to the tab.
                    background: Ripple {
                        implicitHeight: tabButton.Material.touchTarget
                        clip: true
                        clipRadius: 1
                        pressed: tabButton.pressed
                        anchor: tabButton
                        active: enabled && (tabButton.down || tabButton.visualFocus || tabButton.hovered)
                        color: tabButton.Material.rippleColor
                    }
                    contentItem: Column {
                        spacing: 2
                        Icon {
                            anchors.horizontalCenter: parent.horizontalCenter
                            name: tabButton.modelData.icon
                            outlined: !tabButton.selected
                            iconColor: tabButton.selected ? frame.accent : Theme.subtext
                        }
                        AppText {
                            anchors.horizontalCenter: parent.horizontalCenter
                            text: tabButton.modelData.label
                            size: 12
                            font.bold: tabButton.selected
                            color: tabButton.selected ? frame.accent : Theme.subtext
                        }
                    }
                }
            }
        }
    }

    // Made on its first opening, like the dialogs, or a moment after the
    // screen starts (its type loaded on the loader thread meanwhile): it
    // also opens with a swipe from the edge.
    Timer {
        interval: 1000
        running: !frame.lazyDrawer.popup
        onTriggered: frame.lazyDrawer.prepare()
    }
    readonly property LazyPopup lazyDrawer: LazyPopup {
        parentItem: frame
        source: Qt.resolvedUrl("HomeDrawer.qml")
        properties: ({ frame: frame })
    }
}
