import QtQuick
import QtQuick.Controls
import Kassora

HomeFrame {
    id: screen
    objectName: "resDashboardScreen"
    signal loggedOut()

    readonly property color red: "#E53935"

    homeState: ResDashboardScreenState {
        onLoggedOut: screen.loggedOut()
    }
    accent: red
    appBarColor: red
    appBarForeground: "white"
    subtitle: qsTr("Restaurant Operations")
    avatarIcon: "restaurant"
    tabs: [
        { label: qsTr("Tables"), drawerLabel: qsTr("Table Management"), icon: "table_restaurant" },
        { label: qsTr("POS"), drawerLabel: qsTr("Restaurant POS"), icon: "point_of_sale" },
        { label: qsTr("Sales History"), drawerLabel: qsTr("Sales History"), icon: "kitchen" }
    ]
    tabComponents: [tablesTab, posTab, historyTab]
    placeholderComponent: Component { Item {} }

    Component {
        id: tablesTab
        ResTablesScreen {
            objectName: "tablesTab"
            onPosRequested: screen.homeState.selectedIndex = 1
        }
    }
    Component { id: posTab; ResPosScreen {} }
    Component { id: historyTab; ResSalesHistoryScreen {} }
}
