import QtQuick
import QtQuick.Controls
import QtQuick.Templates as T
import Stashwell.UI

// One cell of the emoji grid: the glyph, its highlight (held selection, hover or keyboard focus)
// and its pin mark; a click inserts it, the context menu pins, unpins and moves pins, and a pin
// dragged onto another pin takes its place.
T.AbstractButton {
    id: cell

    required property var picker
    required property string glyph
    required property string name
    required property bool pinned
    required property int pinIndex
    required property int index
    required property string picture
    readonly property string key: "emoji:" + glyph
    readonly property bool highlighted: picker.selectedID === key || picker.hoveredID === key || picker.focusedID === key

    activeFocusOnTab: true
    hoverEnabled: true
    Accessible.role: Accessible.Button
    Accessible.name: name + (pinned ? ", pinned" : "")
    Accessible.description: "Insert emoji. Context menu offers pin and reorder."

    onClicked: picker.reactions.chooseEmoji(glyph)
    Keys.onReturnPressed: picker.reactions.chooseEmoji(glyph)
    Keys.onEnterPressed: picker.reactions.chooseEmoji(glyph)
    Keys.onTabPressed: (event) => { event.accepted = picker.focusEmoji(index + 1) }
    Keys.onBacktabPressed: (event) => { event.accepted = index === 0 ? picker.focusEmojiSearch() : picker.focusEmoji(index - 1) }
    onActiveFocusChanged: {
        if (activeFocus)
            picker.focusedID = key
        else if (picker.focusedID === key)
            picker.focusedID = ""
    }
    onHoveredChanged: picker.hover(hovered ? key : "")

    // The glyph as a cached picture (the panel's "emoji" image provider): the colour emoji
    // font would otherwise unpack its bitmap at every frame. A glyph not drawn before is drawn
    // off the main thread, so a new row never holds up the frame.
    contentItem: Item {
        Image {
            anchors.centerIn: parent
            width: 28
            height: 28
            sourceSize: Qt.size(28, 28)
            source: cell.picture
            cache: true
            asynchronous: true
            smooth: true
        }
    }
    background: Rectangle {
        radius: 8
        color: cell.highlighted ? ClipClay.card : "transparent"
        border.width: 2
        border.color: cell.highlighted ? ClipClay.accent : "transparent"
        ClipSymbol {
            visible: cell.pinned
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.margins: 2
            size: 8
            name: "pin.fill"
            color: ClipClay.accent
        }
    }

    // One menu serves every cell: a cell is rebuilt at every keystroke of the search.
    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.RightButton
        onClicked: picker.openEmojiMenu(cell)
    }

    // Pins are reordered by dragging one onto another.
    DragHandler {
        id: drag
        target: null
        onActiveChanged: {
            if (active) {
                picker.reactions.beginEditing()
                picker.dragGlyph = cell.pinned ? cell.glyph : ""
            } else if (picker.dragGlyph !== "") {
                const spot = cell.mapToItem(picker.emojiGrid.contentItem, centroid.position.x, centroid.position.y)
                const other = picker.emojiGrid.itemAt(spot.x, spot.y)
                if (other && other.pinned && other.glyph !== picker.dragGlyph)
                    picker.reactions.movePin(picker.dragGlyph, other.pinIndex)
                picker.dragGlyph = ""
            }
        }
    }
}
