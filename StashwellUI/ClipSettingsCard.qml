import QtQuick
import QtQuick.Layouts
import Tovren.Family
import Stashwell.UI

// One card of the settings window: its title in small capitals above a raised clay tile that
// holds the rows, one under the other, without separators.
ColumnLayout {
    id: root

    property string title
    default property alias rows: content.data
    readonly property alias tile: tile

    spacing: 8

    Text {
        text: root.title.toUpperCase()
        font.pixelSize: 11 // 10.5: pixel sizes are whole
        font.weight: Font.DemiBold
        font.letterSpacing: 1.2
        color: ClipClay.secondary
        Accessible.role: Accessible.Heading
    }

    Item {
        Layout.fillWidth: true
        implicitHeight: content.implicitHeight + 8

        ClaySurface {
            id: tile
            anchors.fill: parent
            anchors.margins: -bleed
            radius: 18
            fillColor: Qt.rgba(236 / 255, 231 / 255, 224 / 255, 1)
            dropShadows: [
                { color: ClipClay.alpha(ClipClay.shadow, 0.28), radius: 8, x: 7, y: 7 },
                { color: Qt.rgba(1, 1, 1, 0.85), radius: 7, x: -6, y: -6 }
            ]
        }
        ColumnLayout {
            id: content
            anchors.fill: parent
            anchors.leftMargin: 16
            anchors.rightMargin: 16
            anchors.topMargin: 4
            anchors.bottomMargin: 4
            spacing: 0
        }
    }
}
