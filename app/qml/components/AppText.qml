import QtQuick
import Kassora

// All text goes through here: `size` is the nominal size, drawn at Theme.textScale.
Text {
    property real size: 14
    font.pixelSize: Theme.sp(size)
    color: Theme.text
}
