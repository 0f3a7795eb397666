import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kassora

HomeFrame {
    id: screen
    objectName: "dashboardScreen"
    property int initialTab: 1
    signal loggedOut()

    homeState: DashboardScreenState {
        selectedIndex: screen.initialTab
        onLoggedOut: screen.loggedOut()
    }
    accent: Theme.seed
    subtitle: "Sales Department"
    avatarIcon: "person"
    appBarShown: homeState.selectedIndex !== 1
    tabs: [
        { label: "Home", drawerLabel: "Dashboard", icon: "dashboard" },
        { label: "POS", drawerLabel: "Point of Sale (POS)", icon: "point_of_sale" },
        { label: "Direct-Pay", drawerLabel: "Direct Pay", icon: "payment" },
        { label: "Cash Out", drawerLabel: "Cash Out", icon: "paid" }
    ]
    tabComponents: [homeTab, posTab, directPayTab, cashOutTab]
    placeholderComponent: Component {
        Item {
            AppText { anchors.centerIn: parent; text: "Screen Placeholder"; size: 16; color: "grey" }
        }
    }

    Component { id: homeTab; TabPlaceholder { objectName: "homeTab"; icon: "dashboard"; title: "TODAY'S SUMMARY" } }
    Component {
        id: posTab
        // The selling screen brings its own bar; until then, a bar with the drawer button.
        Page {
            objectName: "posTab"
            header: ToolBar {
                background: Rectangle { color: Theme.appBar }
                Row {
                    anchors.verticalCenter: parent.verticalCenter
                    ToolButton {
                        objectName: "posDrawerButton"
                        contentItem: Icon { name: "menu"; iconColor: Theme.appBarForeground }
                        onClicked: screen.drawer.open()
                    }
                    AppText {
                        anchors.verticalCenter: parent.verticalCenter
                        text: "POINT OF SALE"; size: 20; font.weight: Font.Black; font.letterSpacing: 2
                        color: Theme.appBarForeground
                    }
                }
            }
            background: Rectangle { color: Theme.background }
            TabPlaceholder { anchors.fill: parent; icon: "point_of_sale"; title: "Point of Sale" }
        }
    }
    Component { id: directPayTab; TabPlaceholder { objectName: "directPayTab"; icon: "payment"; title: "Direct Pay" } }
    Component { id: cashOutTab; TabPlaceholder { objectName: "cashOutTab"; icon: "paid"; title: "Cash Out" } }
}
