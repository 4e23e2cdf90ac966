import QtQuick
import QtQuick.Shapes

// A clock whose rim turns back on itself in an arrow: the library's mark, drawn in a 12-point
// square with the caller's ink.
Shape {
    id: root

    property color color: "white"

    ShapePath {
        strokeColor: root.color
        strokeWidth: 1.1
        fillColor: "transparent"
        capStyle: ShapePath.RoundCap
        joinStyle: ShapePath.RoundJoin
        scale: Qt.size(root.width / 12, root.height / 12)
        // The rim from the arrow's head round to its tail, the head, and the two hands.
        PathSvg { path: "M 1.6 4.2 A 4.8 4.8 0 1 1 1.2 6.6 M 0.6 2.4 L 1.6 4.2 L 3.5 3.6 M 6 3.4 L 6 6.2 L 7.9 7.4" }
    }
}
