import QtQuick
import QtQuick.Templates as T
import Tovren.Family

// A clay slider for one setting in seconds: title and value label above a soft track with a
// round thumb. While the pointer moves only the display follows it; the caller's `value` is
// asked to change (`valueEdited`) once, when the drag ends, rounded to hundredths, clamped into
// `range` ([lo, hi]) and only when it differs from what is stored.
T.Control {
    id: root

    property string title
    property real value
    property var range: [0, 1]
    required property color accent
    property bool milliseconds: false
    // The value under the pointer while a drag runs; undefined otherwise.
    property var dragValue: undefined

    readonly property real lo: range[0]
    readonly property real hi: range[1]
    readonly property real shownValue: dragValue !== undefined ? dragValue : value
    readonly property real fraction: ClayValues.sliderFraction(shownValue, lo, hi)
    readonly property real travel: ClayValues.sliderTravel(trackArea.width)
    readonly property string valueLabel: ClayValues.sliderLabel(shownValue, milliseconds)
    readonly property alias trackArea: trackArea
    readonly property alias thumb: thumb
    readonly property alias fill: fillBar

    signal valueEdited(real value)

    // The one writer of the caller's value.
    function commit(proposed) {
        if (ClayValues.sliderWrites(proposed, value, lo, hi))
            valueEdited(ClayValues.sliderWrite(proposed, value, lo, hi))
    }

    implicitWidth: Math.max(header.implicitWidth, 120)
    implicitHeight: header.implicitHeight + 12 + 44

    readonly property alias accessibleElement: accessibleElement

    // For assistive technologies the slider is one adjustable element; the control itself steps
    // aside, since a control keeps resetting its own role.
    Accessible.ignored: true
    Item {
        id: accessibleElement
        anchors.fill: parent
        Accessible.role: Accessible.Slider
        Accessible.name: root.title
        Accessible.description: ClayValues.secondsDescription(root.shownValue)
        Accessible.onIncreaseAction: root.commit(root.value + 0.01)
        Accessible.onDecreaseAction: root.commit(root.value - 0.01)
    }

    contentItem: Column {
        spacing: 12

        Item {
            id: header
            width: parent.width
            implicitWidth: titleText.implicitWidth + 8 + labelText.implicitWidth
            implicitHeight: Math.max(titleText.implicitHeight, labelText.implicitHeight)
            height: implicitHeight

            Text {
                id: titleText
                anchors.left: parent.left
                anchors.verticalCenter: parent.verticalCenter
                text: root.title
                font: root.font
                color: root.palette.windowText
                Accessible.ignored: true
            }
            Text {
                id: labelText
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                text: root.valueLabel
                font: root.font
                color: Qt.rgba(0.46, 0.42, 0.38, 1)
                Accessible.ignored: true
            }
        }

        Item {
            id: trackArea
            width: parent.width
            height: 44

            ClaySurface {
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width
                height: 12
                shape: ClaySurface.Capsule
                fillColor: Qt.rgba(0.85, 0.82, 0.78, 1)
                borderWidth: 1
                borderColor: Qt.rgba(1, 1, 1, 0.7)
            }
            ClaySurface {
                id: fillBar
                anchors.verticalCenter: parent.verticalCenter
                width: root.travel * root.fraction + 14
                height: 10
                shape: ClaySurface.Capsule
                fillColor: root.accent
            }
            Item {
                id: thumb
                anchors.verticalCenter: parent.verticalCenter
                x: root.travel * root.fraction
                width: 28
                height: 28
                ClaySurface {
                    anchors.fill: parent
                    anchors.margins: -bleed
                    shape: ClaySurface.Circle
                    fillStops: [Qt.rgba(0.97, 0.96, 0.94, 1), Qt.rgba(0.90, 0.88, 0.85, 1)]
                    dropShadows: [{ color: Qt.rgba(0, 0, 0, 0.18), radius: 2, x: 0, y: 2 }]
                }
            }

            // A press is a drag of its own: a click without movement ends where it began.
            MouseArea {
                anchors.fill: parent
                preventStealing: true
                function valueAt(x) { return ClayValues.sliderPositionValue(x, trackArea.width, root.lo, root.hi) }
                onPressed: (mouse) => root.dragValue = valueAt(mouse.x)
                onPositionChanged: (mouse) => { if (pressed) root.dragValue = valueAt(mouse.x) }
                onReleased: (mouse) => {
                    const proposed = valueAt(mouse.x)
                    root.dragValue = undefined
                    root.commit(proposed)
                }
                onCanceled: root.dragValue = undefined
            }
        }
    }
}
