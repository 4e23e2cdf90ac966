import QtQuick
import Tovren.Family
import Quillvox.Design

// The program's drawn icon: two helix strands on an orange gradient tile, `size` points square.
// Decoration only: it is hidden from assistive technologies and does not animate.
Item {
    id: root

    property real size: 44
    readonly property alias tile: tile
    readonly property alias frontStrand: strand0
    readonly property alias backStrand: strand1

    width: size
    height: size
    Accessible.ignored: true

    ClaySurface {
        id: tile
        anchors.fill: parent
        anchors.margins: -bleed
        radius: 0.24 * root.size
        fillStops: [Qt.rgba(232 / 255, 128 / 255, 92 / 255, 1), ClayColor.quillvoxViolet, Qt.rgba(197 / 255, 83 / 255, 47 / 255, 1)]
        borderWidth: 1
        borderColor: Qt.rgba(1, 1, 1, 0.45)
        dropShadows: [{ color: Qt.rgba(ClayColor.clayShadow.r, ClayColor.clayShadow.g, ClayColor.clayShadow.b, 0.28), radius: 4, x: 3, y: 4 }]
    }
    ClayHelix {
        id: strand0
        anchors.centerIn: parent
        width: 0.69 * root.size
        height: 0.66 * root.size
        phase: 0
        strand: 0
        color: "white"
        lineWidth: 0.045 * root.size
    }
    ClayHelix {
        id: strand1
        anchors.centerIn: parent
        width: 0.69 * root.size
        height: 0.66 * root.size
        phase: 0
        strand: 1
        color: Qt.rgba(1, 1, 1, 0.62)
        lineWidth: 0.045 * root.size
    }
}
