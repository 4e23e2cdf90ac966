import QtQuick
import QtQuick.Controls
import Tovren.Family

// The length of a hold on a stepped standard slider, read out as the ring's delay (a third)
// plus its fill time (two thirds) in milliseconds. `duration` is the caller's, asked to change
// through `durationEdited`.
Column {
    id: root

    property real duration
    readonly property string readout: ClayValues.timingReadout(duration)
    readonly property alias slider: slider
    readonly property color tint: Qt.rgba(113 / 255, 84 / 255, 232 / 255, 1)

    signal durationEdited(real duration)

    spacing: 7

    Item {
        width: parent.width
        implicitWidth: heading.implicitWidth + 8 + readoutText.implicitWidth
        height: Math.max(heading.implicitHeight, readoutText.implicitHeight)

        Text {
            id: heading
            anchors.left: parent.left
            anchors.verticalCenter: parent.verticalCenter
            text: qsTr("Hold timing")
            font.pixelSize: 13
            color: slider.palette.windowText
        }
        Text {
            id: readoutText
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            text: root.readout
            font.family: "monospace"
            font.pixelSize: 11
            color: slider.palette.placeholderText
        }
    }

    Slider {
        id: slider
        width: parent.width
        from: 0.3
        to: 1.2
        stepSize: 0.03
        snapMode: Slider.SnapAlways
        value: root.duration
        font.pixelSize: 13
        palette.highlight: root.tint
        hoverEnabled: true
        Accessible.name: qsTr("Hold timing")
        ToolTip.visible: hovered
        ToolTip.delay: 600
        ToolTip.text: qsTr("Delay before the ring appears, then time for it to fill. Shared by Quillvox and Snaprill.")
        // Hand the moved value to the caller and follow the caller's value again.
        onMoved: {
            const wanted = value
            value = Qt.binding(() => root.duration)
            root.durationEdited(wanted)
        }
    }
}
