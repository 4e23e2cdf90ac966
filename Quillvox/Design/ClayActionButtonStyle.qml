import QtQuick
import QtQuick.Templates as T
import Tovren.Family
import Quillvox.Design

// The raised action button of the settings and welcome windows: `primary` fills it with the
// accent gradient, otherwise it is clay. Disabled, it keeps its look at 45 % opacity.
T.Button {
    id: control

    property bool primary: false
    readonly property bool reduceMotion: ClayEnvironment.reduceMotion
    // 0 at rest, 1 pressed; border and shadows follow it together.
    property real press: down ? 1 : 0
    Behavior on press {
        enabled: !control.reduceMotion
        NumberAnimation { duration: 120; easing.type: Easing.Bezier; easing.bezierCurve: [0, 0, 0.58, 1, 1, 1] }
    }
    readonly property alias tile: tile

    font.pixelSize: 13 // both 13 and 12.5 round to 13: pixel sizes are whole
    font.weight: Font.DemiBold
    leftPadding: primary ? 20 : 16
    rightPadding: primary ? 20 : 16
    topPadding: 0
    bottomPadding: 0
    implicitWidth: implicitContentWidth + leftPadding + rightPadding
    implicitHeight: Math.max(38, implicitContentHeight)
    opacity: enabled ? 1 : 0.45
    scale: control.reduceMotion ? 1 : 1 - 0.03 * press

    contentItem: Text {
        text: control.text
        font: control.font
        color: control.primary ? "white" : Qt.rgba(75 / 255, 68 / 255, 59 / 255, 1)
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }

    background: Item {
        ClaySurface {
            id: tile
            anchors.fill: parent
            anchors.margins: -bleed
            radius: 12
            fillStops: control.primary
                ? [Qt.rgba(228 / 255, 122 / 255, 85 / 255, 1), Qt.rgba(217 / 255, 100 / 255, 63 / 255, 1)]
                : [ClayValues.mix(Qt.rgba(236 / 255, 231 / 255, 224 / 255, 1), Qt.rgba(226 / 255, 220 / 255, 212 / 255, 1), control.press),
                   Qt.rgba(236 / 255, 231 / 255, 224 / 255, 1)]
            borderWidth: 1
            borderColor: Qt.rgba(1, 1, 1, 0.4 - 0.25 * control.press)
            dropShadows: [
                { color: Qt.rgba(150 / 255, 132 / 255, 110 / 255, 0.32 - 0.24 * control.press),
                  radius: 5 - 4 * control.press, x: 4 - 4 * control.press, y: 4 - 4 * control.press },
                { color: Qt.rgba(1, 1, 1, 0.85 - 0.85 * control.press), radius: 4, x: -3, y: -3 }
            ]
        }
    }
}
