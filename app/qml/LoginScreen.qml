import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Qt5Compat.GraphicalEffects
import Kassora

Page {
    id: screen
    objectName: "loginScreen"
    signal signedIn(bool restaurant)

    LoginScreenState {
        id: loginState
        onSignedIn: (restaurant) => screen.signedIn(restaurant)
        onSnackBar: (text, style, ms) => snackBar.show(text, style, ms)
    }

    function submit() {
        loginState.handleLogin(emailField.text, passwordField.text)
    }

    background: Rectangle { color: Theme.background }

    // Two large blurred green shapes turning slowly in opposite directions.
    Item {
        id: backdrop
        anchors.fill: parent
        clip: true
        property real turn: 0
        NumberAnimation on turn {
            objectName: "backgroundAnimation"
            from: 0; to: 360; duration: 15000; loops: Animation.Infinite; running: true
        }

        Item {
            id: shapes
            anchors.fill: parent
            visible: false
            Rectangle {
                width: Math.max(screen.width, screen.height) * 0.55; height: width; radius: width * 0.3
                x: -width * 0.25; y: -height * 0.2
                color: Theme.seed
                opacity: Theme.dark ? 0.45 : 0.35
                rotation: backdrop.turn
            }
            Rectangle {
                width: Math.max(screen.width, screen.height) * 0.45; height: width; radius: width * 0.3
                x: screen.width - width * 0.7; y: screen.height - height * 0.75
                color: "#34D399"
                opacity: Theme.dark ? 0.35 : 0.3
                rotation: -backdrop.turn
            }
        }
        FastBlur {
            anchors.fill: parent
            source: shapes
            radius: 64
        }
    }

    Flickable {
        id: signInPage
        readonly property KeepFocusInView keepFocusInView: KeepFocusInView { flickable: signInPage }
        anchors.fill: parent
        contentWidth: width
        contentHeight: Math.max(height, card.height + 48)
        boundsBehavior: Flickable.StopAtBounds

        Rectangle {
            id: card
            objectName: "loginCard"
            anchors.centerIn: parent
            width: screen.width > 600 ? 500 : screen.width * 0.9
            height: form.implicitHeight + 64
            radius: 24
            color: Theme.dark ? Qt.rgba(0.08, 0.09, 0.1, 0.72) : Qt.rgba(1, 1, 1, 0.72)
            border.color: Theme.dark ? Qt.rgba(1, 1, 1, 0.12) : Qt.rgba(1, 1, 1, 0.9)

            Column {
                id: form
                anchors.fill: parent
                anchors.margins: 32
                spacing: 18

                Rectangle {
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: 84; height: 84; radius: 42
                    color: Theme.dark ? "#0B2B20" : "#ECFDF5"
                    Icon { anchors.centerIn: parent; name: "point_of_sale"; size: 44; iconColor: Theme.seed }
                }
                AppText {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: qsTr("WELCOME BACK")
                    size: 16
                    font.letterSpacing: Theme.tracking(3)
                    font.weight: Font.DemiBold
                    color: Theme.subtext
                }
                AppText {
                    objectName: "loginBrand"
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: qsTr("Kassora")
                    size: 34
                    font.weight: Font.Black
                    font.letterSpacing: Theme.tracking(2)
                    color: Theme.seed
                }
                Item { width: 1; height: 6 }

                LoginField {
                    id: emailField
                    objectName: "emailField"
                    width: parent.width
                    placeholderText: qsTr("Email Address")
                    iconName: "email"
                    inputMethodHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoAutoUppercase
                    KeyNavigation.tab: passwordField
                    onAccepted: passwordField.forceActiveFocus()
                }
                LoginField {
                    id: passwordField
                    objectName: "passwordField"
                    width: parent.width
                    placeholderText: qsTr("Password")
                    iconName: "lock"
                    echoMode: TextInput.Password
                    passwordCharacter: "•"
                    onAccepted: screen.submit()
                }
                Item { width: 1; height: 4 }

                BusyIndicator {
                    objectName: "loginProgress"
                    anchors.horizontalCenter: parent.horizontalCenter
                    visible: loginState.loading
                    running: visible
                    Material.accent: Theme.seed
                }
                Button {
                    Accessible.onPressAction: clicked()
                    objectName: "signInButton"
                    width: parent.width
                    height: 52
                    visible: !loginState.loading
                    text: qsTr("SIGN IN")
                    Accessible.name: text
                    highlighted: true
                    Material.accent: Theme.seed
                    contentItem: AppText {
                        text: parent.text
                        size: 16
                        font.bold: true
                        font.letterSpacing: Theme.tracking(2)
                        color: "white"
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                    }
                    onClicked: screen.submit()
                    Keys.onReturnPressed: clicked()
                    Keys.onEnterPressed: clicked()
                    FocusRing {}
                }
            }
        }
    }

    SnackBar { id: snackBar }
}
