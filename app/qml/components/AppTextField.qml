import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Kassora

// A text field whose text, placeholder, cursor and selection are drawn at
// Theme.textScale of `size`. A font would be rounded to whole pixels, so the
// input is laid out at the nominal size and its drawing is scaled, like AppText;
// the background and the paddings keep their size on screen. The input covers
// the whole field, so a click anywhere in it focuses and places the cursor.
FocusScope {
    id: root

    property real size: 16
    readonly property real scaleFactor: Theme.textScale
    readonly property alias input: input

    property alias text: input.text
    property alias placeholderText: input.placeholderText
    property alias placeholderTextColor: input.placeholderTextColor
    property alias color: input.color
    property alias echoMode: input.echoMode
    property alias passwordCharacter: input.passwordCharacter
    property alias inputMethodHints: input.inputMethodHints
    property alias horizontalAlignment: input.horizontalAlignment
    property alias selectByMouse: input.selectByMouse
    property alias readOnly: input.readOnly
    property alias validator: input.validator
    property alias maximumLength: input.maximumLength
    property alias cursorPosition: input.cursorPosition
    property alias selectedText: input.selectedText
    property alias length: input.length
    property alias font: input.font
    readonly property alias hovered: input.hovered

    // On screen, around the text; Material's by default.
    property real leftPadding: 0
    property real rightPadding: 0
    property real topPadding: 8
    property real bottomPadding: 16
    // Drawn behind at its size on screen, parented here by its owner; without one,
    // Material's underline is drawn.
    property Item background: null

    signal accepted()
    signal textEdited()
    signal editingFinished()

    function selectAll() { input.selectAll() }
    function clear() { input.clear() }

    implicitWidth: (background ? background.implicitWidth : 0) || input.implicitWidth * scaleFactor
    implicitHeight: Math.max(background ? background.implicitHeight : 0, input.implicitHeight * scaleFactor)

    // The input is the accessible field; this item only lays it out.
    Accessible.ignored: true

    Rectangle {
        visible: root.background === null
        y: root.height - height - root.bottomPadding + 8
        width: root.width
        height: input.activeFocus || (root.enabled && input.hovered) ? 2 : 1
        color: input.activeFocus ? root.Material.accentColor
            : ((root.enabled && input.hovered) ? root.Material.primaryTextColor : root.Material.hintTextColor)
    }

    // A password or passcode shows assistive technology bullets, never the text.
    SecretField {
        input: root.echoMode === TextInput.Normal ? null : root.input
        name: root.Accessible.name !== "" ? root.Accessible.name : root.placeholderText
    }
    // Any other field: the box it is drawn in, not the one before the scale.
    FieldBox { input: root.echoMode === TextInput.Normal ? root.input : null }

    TextField {
        id: input
        focus: true
        width: root.width / root.scaleFactor
        height: root.height / root.scaleFactor
        transform: Scale { xScale: root.scaleFactor; yScale: root.scaleFactor }
        leftPadding: root.leftPadding / root.scaleFactor
        rightPadding: root.rightPadding / root.scaleFactor
        topPadding: root.topPadding / root.scaleFactor
        bottomPadding: root.bottomPadding / root.scaleFactor
        font.pixelSize: root.size
        background: null
        Accessible.name: root.Accessible.name !== "" ? root.Accessible.name : placeholderText
        onAccepted: root.accepted()
        onTextEdited: root.textEdited()
        onEditingFinished: root.editingFinished()
    }
}
