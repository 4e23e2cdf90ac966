import QtQuick
import QtQuick.Templates as T
import Tovren.Family

// A push button in the clay look: a light raised tile that sinks while pressed. The action is
// the caller's (`clicked`); the button draws no disabled look of its own.
T.Button {
    id: control

    readonly property bool reduceMotion: ClayEnvironment.reduceMotion
    // 0 at rest, 1 pressed; colours, border and shadow follow it together.
    property real press: down ? 1 : 0
    Behavior on press {
        enabled: !control.reduceMotion
        NumberAnimation { duration: 120; easing.type: Easing.Bezier; easing.bezierCurve: [0, 0, 0.58, 1, 1, 1] }
    }
    readonly property alias tile: tile

    font.pixelSize: 13 // 12.5: pixel sizes are whole
    font.weight: Font.Medium
    leftPadding: 12
    rightPadding: 12
    topPadding: 8
    bottomPadding: 8
    implicitWidth: implicitContentWidth + leftPadding + rightPadding
    implicitHeight: implicitContentHeight + topPadding + bottomPadding
    scale: control.reduceMotion ? 1 : 1 - 0.03 * press

    contentItem: Text {
        text: control.text
        font: control.font
        color: control.palette.buttonText
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }

    background: Item {
        ClaySurface {
            id: tile
            anchors.fill: parent
            anchors.margins: -bleed
            radius: 8
            fillStops: [
                ClayValues.mix(Qt.rgba(0.97, 0.95, 0.92, 1), Qt.rgba(0.87, 0.84, 0.80, 1), control.press),
                ClayValues.mix(Qt.rgba(0.90, 0.87, 0.83, 1), Qt.rgba(0.92, 0.89, 0.85, 1), control.press)
            ]
            borderWidth: 1
            borderColor: Qt.rgba(1, 1, 1, 0.7 - 0.45 * control.press)
            dropShadows: [{ color: Qt.rgba(0, 0, 0, 0.15 - 0.12 * control.press), radius: 2, x: 1, y: 3 - 3 * control.press }]
        }
    }
}
