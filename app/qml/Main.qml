import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Kassora

// MyApp: the root of the window's content. Every move between the splash,
// sign-in and home screens replaces the current screen; there is no way back.
Page {
    id: app
    objectName: "myApp"

    // "splash", "dashboard" or "resDashboard", chosen at start-up.
    property string home: "splash"
    readonly property bool compact: width <= Theme.compactWidth

    Material.theme: Theme.dark ? Material.Dark : Material.Light
    Material.accent: Theme.seed
    Material.primary: Theme.seed
    Material.background: Theme.background
    // Nominal: controls draw their labels through AppText, which scales them.
    font.pixelSize: 14
    background: Rectangle { color: Theme.background }

    function show(screen) {
        const component = screen === "dashboard" ? dashboardComponent
                        : screen === "resDashboard" ? resDashboardComponent
                        : screen === "login" ? loginComponent
                        : splashComponent
        if (stack.depth === 0)
            stack.push(component)
        else
            stack.replace(null, component)
    }

    // Focus leaves a text field when the user taps outside any control.
    TapHandler {
        onTapped: app.forceActiveFocus()
    }

    StackView {
        id: stack
        objectName: "screenStack"
        anchors.fill: parent
        Component.onCompleted: app.show(app.home)
    }

    Component {
        id: splashComponent
        SplashScreen { onShowLogin: app.show("login") }
    }
    Component {
        id: loginComponent
        LoginScreen { onSignedIn: (restaurant) => app.show(restaurant ? "resDashboard" : "dashboard") }
    }
    Component {
        id: dashboardComponent
        DashboardScreen { initialTab: 1; onLoggedOut: app.show("login") }
    }
    Component {
        id: resDashboardComponent
        ResDashboardScreen { onLoggedOut: app.show("login") }
    }
}
