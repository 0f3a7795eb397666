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
        onSnackBar: (text, style, ms) => snackBar.show(text, style, ms)
    }
    accent: Theme.seed
    subtitle: qsTr("Sales Department")
    avatarIcon: "person"
    appBarShown: homeState.selectedIndex !== 1
    tabs: [
        { label: qsTr("Home"), drawerLabel: qsTr("Dashboard"), icon: "dashboard" },
        { label: qsTr("POS"), drawerLabel: qsTr("Point of Sale (POS)"), icon: "point_of_sale" },
        { label: qsTr("Direct-Pay"), drawerLabel: qsTr("Direct Pay"), icon: "payment" },
        { label: qsTr("Cash Out"), drawerLabel: qsTr("Cash Out"), icon: "paid" }
    ]
    tabComponents: [homeTab, posTab, directPayTab, cashOutTab]
    placeholderComponent: Component {
        Item {
            AppText { anchors.centerIn: parent; text: qsTr("Screen Placeholder"); size: 16; color: "grey" }
        }
    }

    // Tabs other than the selling screen are compiled when first opened, so
    // a start does not load their types and imports (blur effects included).
    component LazyTab: Loader {
        required property string file
        property var initialProperties: ({})
        Component.onCompleted: setSource(Qt.resolvedUrl(file), initialProperties)
    }

    Component { id: homeTab; LazyTab { file: "DashboardHome.qml"; initialProperties: ({ homeState: screen.homeState }) } }
    Component {
        id: posTab
        // The selling screen brings its own app bar; its menu button opens this drawer.
        PosScreen {
            objectName: "posTab"
            onMenuRequested: screen.openDrawer()
        }
    }
    Component { id: directPayTab; LazyTab { file: "AddPaymentScreen.qml" } }
    Component { id: cashOutTab; LazyTab { file: "CashOutScreen.qml" } }

    SnackBar { id: snackBar }
}
