import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Kassora

// "Move Dishes": how many of each dish go, and where (a new pickup or
// delivery order, a bill split off this table, another table). Each line is
// named by its key, never by its place in the cart.
SmallDialog {
    id: moveDialog
    objectName: "moveDishesPopup"
    required property var screenState // ResPosScreenState
    // Done (or cancelled): back to the cart.
    signal finished()

    property var lines: []
    property var counts: ({})
    property var targets: []
    property string target: ""
    readonly property int chosen: {
        let sum = 0
        for (const key in counts)
            sum += counts[key]
        return sum
    }

    function openMove() {
        lines = screenState.cart.lines
        counts = ({})
        targets = screenState.cart.moveTargets()
        target = targets.length > 0 ? targets[0].key : ""
        open()
        if (lineRepeater.count > 0)
            lineRepeater.itemAt(0).plusButton.forceActiveFocus()
    }
    function countOf(key) { return counts[key] || 0 }
    function setCount(key, value) {
        const next = Object.assign({}, counts)
        next[key] = value
        counts = next
    }

    title: qsTr("Move Dishes")
    Repeater {
        id: lineRepeater
        model: moveDialog.lines
        RowLayout {
            id: lineRow
            required property var modelData
            required property int index
            readonly property int most: parseInt(modelData.quantityText)
            readonly property int count: moveDialog.countOf(modelData.lineKey)
            property alias plusButton: plus
            objectName: "moveLine" + index
            Layout.fillWidth: true
            spacing: 6
            AppText { Layout.fillWidth: true; Layout.preferredWidth: 200; text: lineRow.modelData.name; size: 15; elide: Text.ElideRight }
            RoundButton {
                objectName: "moveMinus" + lineRow.index
                flat: true
                enabled: lineRow.count > 0
                Accessible.name: qsTr("One less ") + lineRow.modelData.name + qsTr(" to move")
                Accessible.onPressAction: clicked()
                onClicked: moveDialog.setCount(lineRow.modelData.lineKey, lineRow.count - 1)
                Keys.onReturnPressed: clicked()
                Keys.onEnterPressed: clicked()
                contentItem: Icon { name: "remove"; size: 18; iconColor: moveDialog.red }
            }
            AppText {
                objectName: "moveCount" + lineRow.index
                text: lineRow.count + " / " + lineRow.most
                size: 15
                font.bold: true
                Accessible.name: lineRow.count + qsTr(" of ") + lineRow.most + " " + lineRow.modelData.name + qsTr(" to move")
            }
            RoundButton {
                id: plus
                objectName: "movePlus" + lineRow.index
                flat: true
                enabled: lineRow.count < lineRow.most
                Accessible.name: qsTr("One more ") + lineRow.modelData.name + qsTr(" to move")
                Accessible.onPressAction: clicked()
                onClicked: moveDialog.setCount(lineRow.modelData.lineKey, lineRow.count + 1)
                Keys.onReturnPressed: clicked()
                Keys.onEnterPressed: clicked()
                contentItem: Icon { name: "add"; size: 18; iconColor: moveDialog.red }
            }
        }
    }
    Rectangle { Layout.fillWidth: true; height: 1; color: Theme.border }
    AppText { text: qsTr("Move to"); size: 14; font.bold: true; color: Theme.subtext }
    ScrollView {
        Layout.fillWidth: true
        Layout.preferredHeight: Math.min(targetColumn.implicitHeight, 180)
        clip: true
        ColumnLayout {
            id: targetColumn
            width: parent.width
            spacing: 0
            Repeater {
                model: moveDialog.targets
                RadioButton {
                    id: targetButton
                    required property var modelData
                    objectName: "moveTarget_" + modelData.label
                    text: modelData.label
                    checked: moveDialog.target === modelData.key
                    Accessible.name: qsTr("Move to ") + modelData.label
                    Material.accent: moveDialog.red
                    onClicked: moveDialog.target = modelData.key
                    // The style's label, as plain text: table names come from the server.
                    contentItem: Text {
                        leftPadding: targetButton.indicator && !targetButton.mirrored ? targetButton.indicator.width + targetButton.spacing : 0
                        rightPadding: targetButton.indicator && targetButton.mirrored ? targetButton.indicator.width + targetButton.spacing : 0
                        text: targetButton.text
                        textFormat: Text.PlainText
                        font: targetButton.font
                        color: targetButton.enabled ? targetButton.Material.foreground : targetButton.Material.hintTextColor
                        elide: Text.ElideRight
                        verticalAlignment: Text.AlignVCenter
                    }
                }
            }
        }
    }
    RowLayout {
        Layout.alignment: Qt.AlignRight
        Button {
            objectName: "moveCancel"
            text: qsTr("CANCEL")
            flat: true
            Accessible.name: text
            Accessible.onPressAction: clicked()
            onClicked: {
                moveDialog.close()
                moveDialog.finished()
            }
            Keys.onReturnPressed: clicked()
            Keys.onEnterPressed: clicked()
        }
        Button {
            objectName: "moveConfirm"
            text: qsTr("MOVE")
            highlighted: true
            enabled: moveDialog.chosen > 0 && moveDialog.target !== ""
            Material.accent: moveDialog.red
            Accessible.name: qsTr("Move ") + moveDialog.chosen + qsTr(" dishes")
            Accessible.onPressAction: clicked()
            onClicked: {
                const moves = []
                for (const key in moveDialog.counts)
                    if (moveDialog.counts[key] > 0)
                        moves.push({ lineKey: key, quantity: moveDialog.counts[key] })
                moveDialog.screenState.cart.moveDishes(moveDialog.target, moves)
                moveDialog.close()
                moveDialog.finished()
            }
            Keys.onReturnPressed: clicked()
            Keys.onEnterPressed: clicked()
        }
    }
}
