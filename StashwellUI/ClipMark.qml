import QtQuick
import Tovren.Family
import Stashwell.UI

// The program's mark: a stack of cards in white on a green tile, `size` points square.
// Decoration only.
Item {
    id: root

    property real size: 30
    readonly property alias tile: tile
    readonly property alias symbol: symbol

    width: size
    height: size
    implicitWidth: size
    implicitHeight: size
    Accessible.ignored: true

    ClaySurface {
        id: tile
        anchors.fill: parent
        anchors.margins: -bleed
        radius: 0.24 * root.size
        fillStops: [Qt.rgba(0.49, 0.63, 0.47, 1), ClipClay.accent]
        borderWidth: 1
        borderColor: Qt.rgba(1, 1, 1, 0.3)
        dropShadows: [{ color: ClipClay.alpha(ClipClay.shadow, 0.25), radius: 3, x: 2, y: 3 }]
    }
    ClipSymbol {
        id: symbol
        anchors.centerIn: parent
        width: 0.47 * root.size
        height: width
        size: width
        name: "square.stack.3d.up.fill"
        color: "white"
    }
}
