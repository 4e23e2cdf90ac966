import QtQuick
import Tovren.Family

// The recessed clay surface that pickers and settings panels sit on. It has no content of its
// own; anchor it to fill what it should cover.
ClaySurface {
    radius: 14
    fillColor: Qt.rgba(226 / 255, 220 / 255, 212 / 255, 1)
    innerShadows: [
        { color: Qt.rgba(150 / 255, 132 / 255, 110 / 255, 0.35), radius: 4, x: 2, y: 2 },
        { color: Qt.rgba(1, 1, 1, 0.8), radius: 4, x: -2, y: -2 }
    ]
}
