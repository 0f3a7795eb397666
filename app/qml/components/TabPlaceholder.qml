import QtQuick
import QtQuick.Controls
import Kassora

// Stands in for a tab's screen until that screen is built.
Item {
    id: placeholder
    property string icon
    property string title
    Column {
        anchors.centerIn: parent
        spacing: 12
        Icon { anchors.horizontalCenter: parent.horizontalCenter; name: placeholder.icon; size: 56; iconColor: Theme.subtext }
        AppText { anchors.horizontalCenter: parent.horizontalCenter; text: placeholder.title; size: 18; color: Theme.subtext }
    }
}
