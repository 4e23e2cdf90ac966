import QtQuick
import QtQuick.Shapes
import Tovren.Family
import Quillvox.Design
import Quillvox.Overlays

// One place a dragged pill can rest against a screen edge: a faint dashed capsule with a still
// wave, brighter for the place the pill would snap to. It takes no clicks and never the focus.
Item {
    id: root

    // The marker's highlight (RecorderSnapState).
    required property QtObject snapState
    readonly property bool active: snapState ? snapState.active : false
    readonly property bool opaque: ClayEnvironment.reduceTransparency || !ClayEnvironment.compositing
    readonly property alias capsule: capsule

    readonly property var shapes: [{ x: capsule.x, y: capsule.y, width: capsule.width, height: capsule.height, radius: capsule.height / 2 }]

    Accessible.role: Accessible.Graphic
    Accessible.name: active ? qsTr("Selected snap destination") : qsTr("Snap destination")

    Item {
        id: capsule
        width: 94
        height: 38
        anchors.centerIn: parent
        opacity: root.active ? 1 : 0.65

        Rectangle {
            anchors.fill: parent
            radius: height / 2
            readonly property real grey: (root.active ? 100 : 80) / 255
            color: Qt.rgba(grey, grey, grey, root.opaque ? 1 : (root.active ? 0.13 : 0.08))
        }

        // The dashed edge, inside the capsule.
        Shape {
            anchors.fill: parent
            ShapePath {
                strokeColor: Qt.rgba(1, 1, 1, root.active ? 0.44 : 0.196)
                strokeWidth: 1
                strokeStyle: ShapePath.DashLine
                dashPattern: [3, 3]
                fillColor: "transparent"
                startX: capsule.height / 2
                startY: 0.5
                PathLine { x: capsule.width - capsule.height / 2; y: 0.5 }
                PathArc { x: capsule.width - capsule.height / 2; y: capsule.height - 0.5; radiusX: capsule.height / 2 - 0.5; radiusY: capsule.height / 2 - 0.5 }
                PathLine { x: capsule.height / 2; y: capsule.height - 0.5 }
                PathArc { x: capsule.height / 2; y: 0.5; radiusX: capsule.height / 2 - 0.5; radiusY: capsule.height / 2 - 0.5 }
            }
        }

        ApprovedIdleWave {
            anchors.centerIn: parent
            width: 42.24
            height: 13.6
            amplitude: 3.872
            phase: 0
            active: false
            ink: "white"
            inkOpacity: root.active ? 0.6 : 0.32
            Accessible.ignored: true
        }
    }
}
