import QtQuick
import Kassora

// All text goes through here: `size` is the nominal size, drawn at Theme.textScale.
// Qt rounds every font to whole pixels (a point size too), so 16 × 0.85 would
// become 14: the text is laid out at its nominal size and the drawing is scaled,
// while this item takes the scaled size in layouts.
Item {
    id: root

    property real size: 14
    property alias text: label.text
    property alias color: label.color
    property alias font: label.font
    property alias horizontalAlignment: label.horizontalAlignment
    property alias verticalAlignment: label.verticalAlignment
    property alias wrapMode: label.wrapMode
    property alias elide: label.elide
    property alias maximumLineCount: label.maximumLineCount
    property alias fontSizeMode: label.fontSizeMode
    property alias minimumPixelSize: label.minimumPixelSize
    property alias textFormat: label.textFormat
    property alias lineCount: label.lineCount
    property alias truncated: label.truncated
    property real padding: 0

    readonly property real scaleFactor: Theme.textScale

    implicitWidth: label.implicitWidth * scaleFactor + 2 * padding
    implicitHeight: label.implicitHeight * scaleFactor + 2 * padding

    Accessible.role: Accessible.StaticText
    Accessible.name: text

    Text {
        id: label
        x: root.padding
        y: root.padding
        // A hair of slack so that dividing back by the scale never elides a text that fits.
        width: Math.max(0, root.width - 2 * root.padding) / root.scaleFactor + 0.01
        height: Math.max(0, root.height - 2 * root.padding) / root.scaleFactor
        transform: Scale { xScale: root.scaleFactor; yScale: root.scaleFactor }
        font.pixelSize: root.size
        color: Theme.text
        // Most texts come from the server or the user: shown as they are, never
        // read as markup (which would also load the images it names).
        textFormat: Text.PlainText
        Accessible.ignored: true
    }
}
