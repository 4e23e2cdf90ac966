import QtQuick
import Tovren.Family

// The length of a hold on a clay slider that names it Quick, Balanced or Steady. Unlike the
// plain clay slider it asks for a new `duration` on every move of the pointer, unrounded.
Column {
    id: root

    property real duration
    required property color accent

    readonly property real fraction: ClayValues.holdSpeedFraction(duration)
    readonly property string word: ClayValues.holdSpeedWord(duration)
    readonly property real travel: ClayValues.holdSpeedTravel(trackArea.width)
    readonly property alias trackArea: trackArea
    readonly property alias thumb: thumb

    signal durationEdited(real duration)

    spacing: 8
    topPadding: 12
    bottomPadding: 12

    Accessible.role: Accessible.Slider
    Accessible.name: qsTr("Hold speed")
    Accessible.description: ClayValues.secondsDescription(duration)
    Accessible.onIncreaseAction: durationEdited(ClayValues.holdSpeedStep(duration, 0.03))
    Accessible.onDecreaseAction: durationEdited(ClayValues.holdSpeedStep(duration, -0.03))

    Item {
        width: parent.width
        implicitWidth: heading.implicitWidth + 8 + wordText.implicitWidth
        height: Math.max(heading.implicitHeight, wordText.implicitHeight)
        Text {
            id: heading
            anchors.left: parent.left
            anchors.verticalCenter: parent.verticalCenter
            text: qsTr("Hold speed")
            Accessible.ignored: true
        }
        Text {
            id: wordText
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            text: qsTr(root.word)
            font.pixelSize: 12
            font.weight: Font.DemiBold
            color: root.accent
            Accessible.ignored: true
        }
    }

    Item {
        id: trackArea
        width: parent.width
        height: 28

        ClaySurface {
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width
            height: 8
            shape: ClaySurface.Capsule
            fillColor: Qt.rgba(224 / 255, 217 / 255, 208 / 255, 1)
            innerShadows: [
                { color: Qt.rgba(0, 0, 0, 0.17), radius: 2, x: 1.5, y: 1.5 },
                { color: Qt.rgba(1, 1, 1, 0.8), radius: 1, x: -1, y: -1 }
            ]
        }
        ClaySurface {
            anchors.verticalCenter: parent.verticalCenter
            width: root.travel * root.fraction + 12
            height: 8
            shape: ClaySurface.Capsule
            fillStops: [Qt.rgba(root.accent.r, root.accent.g, root.accent.b, 0.7), root.accent]
            fillStart: Qt.point(0, 0.5)
            fillEnd: Qt.point(1, 0.5)
        }
        Item {
            id: thumb
            anchors.verticalCenter: parent.verticalCenter
            x: root.travel * root.fraction
            width: 24
            height: 24
            ClaySurface {
                anchors.fill: parent
                anchors.margins: -bleed
                shape: ClaySurface.Circle
                fillStops: [Qt.rgba(0.98, 0.97, 0.95, 1), Qt.rgba(0.91, 0.89, 0.86, 1)]
                dropShadows: [{ color: Qt.rgba(0, 0, 0, 0.18), radius: 3, x: 2, y: 3 }]
            }
        }

        MouseArea {
            anchors.fill: parent
            preventStealing: true
            function write(x) { root.durationEdited(ClayValues.holdSpeedPositionValue(x, root.travel)) }
            onPressed: (mouse) => write(mouse.x)
            onPositionChanged: (mouse) => { if (pressed) write(mouse.x) }
        }
    }

    Item {
        width: parent.width
        height: quick.implicitHeight
        Text {
            id: quick
            anchors.left: parent.left
            text: qsTr("Quick")
            font.pixelSize: 11
            color: Qt.rgba(118 / 255, 108 / 255, 98 / 255, 1)
            Accessible.ignored: true
        }
        Text {
            anchors.right: parent.right
            text: qsTr("Steady")
            font.pixelSize: 11
            color: Qt.rgba(118 / 255, 108 / 255, 98 / 255, 1)
            Accessible.ignored: true
        }
    }
}
