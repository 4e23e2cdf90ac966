import QtQuick
import QtQuick.Shapes

// Where a dragged Thoughts panel would attach to the recorder: a dashed rounded outline 10 points
// inside the panel it is shown in. It takes no clicks and never the focus.
Item {
    id: root

    readonly property real inset: 10
    readonly property real radius: 18
    readonly property var shapes: [{ x: inset, y: inset, width: width - 2 * inset, height: height - 2 * inset, radius: radius, outline: 2 }]

    Shape {
        x: root.inset
        y: root.inset
        width: root.width - 2 * root.inset
        height: root.height - 2 * root.inset
        ShapePath {
            readonly property real r: root.radius
            readonly property real w: root.width - 2 * root.inset - 1
            readonly property real h: root.height - 2 * root.inset - 1
            strokeColor: Qt.rgba(1, 1, 1, 0.65)
            strokeWidth: 1
            strokeStyle: ShapePath.DashLine
            dashPattern: [4, 4]
            fillColor: "transparent"
            startX: 0.5 + r
            startY: 0.5
            PathLine { x: 0.5 + w - r; y: 0.5 }
            PathArc { x: 0.5 + w; y: 0.5 + r; radiusX: r; radiusY: r }
            PathLine { x: 0.5 + w; y: 0.5 + h - r }
            PathArc { x: 0.5 + w - r; y: 0.5 + h; radiusX: r; radiusY: r }
            PathLine { x: 0.5 + r; y: 0.5 + h }
            PathArc { x: 0.5; y: 0.5 + h - r; radiusX: r; radiusY: r }
            PathLine { x: 0.5; y: 0.5 + r }
            PathArc { x: 0.5 + r; y: 0.5; radiusX: r; radiusY: r }
        }
    }
}
