import QtQuick
import QtQuick.Shapes
import Quillvox.Design

// The welcome window's picture of the gesture: the pill on a soft tile, with the ring that fills
// while the mouse is held. `progress` is the ring's fill, 0 to 1, from the top clockwise.
Item {
    id: root

    property real progress: 0
    readonly property color violet: ClayColor.quillvoxViolet

    implicitWidth: 240
    implicitHeight: 160
    Accessible.role: Accessible.Graphic
    Accessible.name: qsTr("Click and hold. Release when the ring fills, then speak. Click Stop to finish.")

    Rectangle {
        anchors.centerIn: parent
        width: 240
        height: 145
        radius: 28
        color: Qt.rgba(root.violet.r, root.violet.g, root.violet.b, 0.06)
        border.width: 1
        border.color: Qt.rgba(root.violet.r, root.violet.g, root.violet.b, 0.18)
    }

    Rectangle {
        objectName: "capsule"
        anchors.centerIn: parent
        anchors.verticalCenterOffset: -10
        width: 24
        height: 65
        radius: 12
        gradient: Gradient {
            GradientStop { position: 0; color: Qt.rgba(root.violet.r, root.violet.g, root.violet.b, 0.4) }
            GradientStop { position: 1; color: root.violet }
        }
        Rectangle {
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 10
            width: 9
            height: 9
            radius: 4.5
            color: Qt.rgba(1, 1, 1, 0.75)
        }
    }

    Shape {
        objectName: "ring"
        anchors.centerIn: parent
        anchors.verticalCenterOffset: -10
        width: 105
        height: 105
        ShapePath {
            strokeColor: root.violet
            strokeWidth: 3
            fillColor: "transparent"
            capStyle: ShapePath.RoundCap
            PathAngleArc {
                centerX: 52.5
                centerY: 52.5
                radiusX: 52.5
                radiusY: 52.5
                startAngle: -90
                sweepAngle: 360 * Math.max(0, Math.min(1, root.progress))
            }
        }
    }
}
