import QtQuick
import Tovren.Family
import Quillvox.Overlays

// The recall tab's panel: the recall capsule over the tab's model. With a compositing manager
// the beads float over the desktop; without one the window is cut to the capsule, which then
// takes the opaque pill's light fill, so that it reads as the pill's neighbour and no black
// shows around the beads.
Item {
    id: root

    required property FlowRecallModel recall

    readonly property bool compositing: ClayEnvironment.compositing
    readonly property alias capsule: capsule
    readonly property var shapes: [{ x: capsule.x, y: capsule.y, width: capsule.width, height: capsule.height, radius: capsule.height / 2 }]

    Rectangle {
        visible: !root.compositing
        anchors.fill: capsule
        radius: height / 2
        color: Qt.rgba(220 / 255, 225 / 255, 226 / 255, 1)
    }

    FlowRecallView {
        id: capsule
        anchors.centerIn: parent
        count: root.recall.count
        onToggled: root.recall.toggle()
    }
}
