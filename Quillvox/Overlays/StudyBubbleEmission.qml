import QtQuick
import Tovren.Family
import Quillvox.Design
import Quillvox.Overlays

// The thought bubble: a bead that swells out of the pill and flies to where the new thought
// shows, with a faint streak behind it at the start. Everything it draws comes from its model,
// stepped on the overlay coordinator's clock; it takes no mouse events. Without a compositing
// manager the window is cut to the bead, and the translucent streak is left out.
Item {
    id: root

    required property StudyBubbleEmissionModel bubble

    readonly property bool compositing: ClayEnvironment.compositing
    readonly property alias bead: bead
    readonly property alias tail: tail

    readonly property real beadWidth: 8 * bubble.beadScaleX
    readonly property real beadHeight: 8 * bubble.beadScaleY
    readonly property var shapes: bubble.flying
        ? [{ x: bubble.beadX - beadWidth / 2, y: bubble.beadY - beadHeight / 2, width: beadWidth, height: beadHeight, radius: Math.min(beadWidth, beadHeight) / 2 }]
        : []

    ApprovedBead {
        id: bead
        visible: root.bubble.flying
        hovered: false
        x: root.bubble.beadX - width / 2
        y: root.bubble.beadY - height / 2
        transform: Scale {
            origin.x: bead.width / 2
            origin.y: bead.height / 2
            xScale: root.bubble.beadScaleX
            yScale: root.bubble.beadScaleY
        }
    }

    Rectangle {
        id: tail
        visible: root.bubble.flying && root.compositing
        width: 4
        height: 10
        radius: 2
        x: root.bubble.tailX - width / 2
        y: root.bubble.tailY - height / 2
        opacity: root.bubble.tailOpacity
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop { position: 0; color: Qt.rgba(1, 1, 1, 0.46) }
            GradientStop { position: 0.5; color: Qt.rgba(1, 1, 1, 0.08) }
            GradientStop { position: 1; color: Qt.rgba(1, 218 / 255, 185 / 255, 0.33) }
        }
        transform: Scale {
            origin.x: tail.width / 2
            origin.y: tail.height / 2
            xScale: root.bubble.tailScaleX
            yScale: root.bubble.tailScaleY
        }
    }
}
