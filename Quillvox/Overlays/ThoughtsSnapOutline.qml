import QtQuick
import QtQuick.Shapes
import Tovren.Family

// Where a dragged Thoughts panel would attach to the recorder: a dashed rounded outline 10 points
// inside the panel it is shown in. It takes no clicks and never the focus. Without a compositing
// manager the window is cut to a ring two points wide, which the outline then fills with a
// solid opaque line: the gaps of a dashed one would show black.
Item {
    id: root

    readonly property real inset: 10
    readonly property real radius: 18
    readonly property bool compositing: ClayEnvironment.compositing
    readonly property real lineWidth: compositing ? 1 : 2
    readonly property var shapes: [{ x: inset, y: inset, width: width - 2 * inset, height: height - 2 * inset, radius: radius, outline: 2 }]
    readonly property alias path: path

    Shape {
        x: root.inset
        y: root.inset
        width: root.width - 2 * root.inset
        height: root.height - 2 * root.inset
        ShapePath {
            id: path
            // The line runs through the middle of its width, inside the outlined rectangle.
            readonly property real m: root.lineWidth / 2
            readonly property real r: root.radius - m
            readonly property real w: root.width - 2 * root.inset - root.lineWidth
            readonly property real h: root.height - 2 * root.inset - root.lineWidth
            strokeColor: root.compositing ? Qt.rgba(1, 1, 1, 0.65) : Qt.rgba(220 / 255, 225 / 255, 226 / 255, 1)
            strokeWidth: root.lineWidth
            strokeStyle: root.compositing ? ShapePath.DashLine : ShapePath.SolidLine
            dashPattern: [4, 4]
            fillColor: "transparent"
            startX: path.m + path.r
            startY: path.m
            PathLine { x: path.m + path.w - path.r; y: path.m }
            PathArc { x: path.m + path.w; y: path.m + path.r; radiusX: path.r; radiusY: path.r }
            PathLine { x: path.m + path.w; y: path.m + path.h - path.r }
            PathArc { x: path.m + path.w - path.r; y: path.m + path.h; radiusX: path.r; radiusY: path.r }
            PathLine { x: path.m + path.r; y: path.m + path.h }
            PathArc { x: path.m; y: path.m + path.h - path.r; radiusX: path.r; radiusY: path.r }
            PathLine { x: path.m; y: path.m + path.r }
            PathArc { x: path.m + path.r; y: path.m; radiusX: path.r; radiusY: path.r }
        }
    }
}
