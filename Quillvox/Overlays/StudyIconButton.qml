import QtQuick
import Quillvox.Design
import Quillvox.Overlays

// A round 26-point icon button of the Thoughts panel: a line glyph that brightens, over a faint
// disc, while the pointer is on it. Its label is its tooltip and its accessible name.
Item {
    id: root

    property string symbol
    property string label
    readonly property bool hovered: interaction.hovered
    signal activated()

    width: 26
    height: 26

    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: Qt.rgba(1, 1, 1, root.hovered ? 0.071 : 0)
    }

    StudyGlyph {
        width: 15
        height: 15
        anchors.centerIn: parent
        symbol: root.symbol
        lineWidth: 1.5
        color: root.hovered ? "white" : Qt.rgba(173 / 255, 180 / 255, 176 / 255, 1)
        opacity: root.hovered ? 1 : 0.65
    }

    IdleRecorderInteraction {
        id: interaction
        anchors.fill: parent
        label: root.label
        toolTip: root.label
        onClicked: root.activated()
    }
}
