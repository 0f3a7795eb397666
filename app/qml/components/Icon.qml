import QtQuick
import Kassora

// A Material icon by name. `outlined` draws the same glyph as an outline.
Text {
    property string name
    property real size: 24
    property bool outlined: false
    property color iconColor: Theme.text
    text: name
    font.family: "Material Icons"
    font.pixelSize: size
    color: outlined ? "transparent" : iconColor
    style: outlined ? Text.Outline : Text.Normal
    styleColor: iconColor
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
    // A glyph's name ("shopping_cart") is no label: the control around it carries one.
    Accessible.ignored: true
}
