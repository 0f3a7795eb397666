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

    // Behind a modal popup (the drawer too) the screen leaves the accessibility tree.
    Connections {
        target: Modals
        function onAnyChanged() { AccessibleShield.cover(app, Modals.any) }
    }

    // Each screen is loaded when first shown (by URL), so starting the app
    // does not compile every screen and its imports.
    function show(screen) {
        const url = screen === "dashboard" ? "DashboardScreen.qml"
                  : screen === "resDashboard" ? "ResDashboardScreen.qml"
                  : screen === "login" ? "LoginScreen.qml"
                  : "SplashScreen.qml"
        const props = screen === "dashboard" ? { initialTab: 1 } : {}
        const item = stack.depth === 0 ? stack.push(Qt.resolvedUrl(url), props)
                                       : stack.replace(null, Qt.resolvedUrl(url), props)
        if (screen === "splash")
            item.showLogin.connect(() => app.show("login"))
        else if (screen === "login")
            item.signedIn.connect((restaurant) => app.show(restaurant ? "resDashboard" : "dashboard"))
        else
            item.loggedOut.connect(() => app.show("login"))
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
}
