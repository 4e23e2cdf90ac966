import QtQuick
import QtQuick.Templates as T
import Tovren.Family

// A labelled on/off switch in the clay look: the caller's label, flexible space, then a sunken
// capsule track with a raised knob. The value is the caller's: the switch shows `isOn` and asks
// for the flip through `isOnEdited`; it never keeps a value of its own. Only the switch takes
// clicks; for assistive technologies the switch is an ordinary checkable switch named by the label.
T.Control {
    id: root

    property string text
    property bool isOn
    required property color accent
    readonly property alias switchItem: toggle
    readonly property alias knob: knob
    readonly property alias track: track

    signal isOnEdited(bool isOn)

    readonly property bool reduceMotion: ClayEnvironment.reduceMotion

    implicitWidth: label.implicitWidth + spacing + toggle.width
    implicitHeight: Math.max(label.implicitHeight, toggle.height)
    spacing: 8

    contentItem: Item {
        Text {
            id: label
            anchors.left: parent.left
            anchors.verticalCenter: parent.verticalCenter
            text: root.text
            font: root.font
            color: root.palette.windowText
            Accessible.ignored: true
        }

        T.Switch {
            id: toggle
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            // The drawn switch is 44 × 26; the 6 above and below belong to its hit area too.
            width: 44
            height: 38
            padding: 0
            checked: root.isOn
            focusPolicy: Qt.StrongFocus
            Accessible.name: root.text
            Accessible.description: root.isOn ? qsTr("On") : qsTr("Off")
            // The click toggles the template's own state; hand the wish to the caller and follow
            // the caller's value again, so an unanswered flip changes nothing.
            onToggled: {
                const wanted = checked
                checked = Qt.binding(() => root.isOn)
                root.isOnEdited(wanted)
            }

            indicator: Item {
                x: 0
                y: 6
                width: 44
                height: 26

                ClaySurface {
                    id: track
                    anchors.fill: parent
                    shape: ClaySurface.Capsule
                    fillColor: root.isOn ? root.accent : Qt.rgba(0.85, 0.82, 0.78, 1)
                    innerShadows: [
                        { color: Qt.rgba(0, 0, 0, 0.16), radius: 4, x: 2, y: 2 },
                        { color: Qt.rgba(1, 1, 1, 0.55), radius: 3, x: -1, y: -1 }
                    ]
                    Behavior on fillColor {
                        enabled: !root.reduceMotion
                        ColorAnimation { duration: 100; easing.type: Easing.Bezier; easing.bezierCurve: [0, 0, 0.58, 1, 1, 1] }
                    }
                }

                // The knob's 26 × 26 box holds a 20-point circle 3 from every edge.
                Item {
                    id: knob
                    width: 26
                    height: 26
                    x: root.isOn ? 44 - 26 : 0
                    Behavior on x {
                        enabled: !root.reduceMotion
                        NumberAnimation { duration: 100; easing.type: Easing.Bezier; easing.bezierCurve: [0, 0, 0.58, 1, 1, 1] }
                    }

                    ClaySurface {
                        id: knobFace
                        anchors.fill: parent
                        anchors.margins: 3 - bleed
                        shape: ClaySurface.Circle
                        fillStops: [Qt.rgba(0.98, 0.96, 0.93, 1), Qt.rgba(0.90, 0.87, 0.83, 1)]
                        dropShadows: [{ color: Qt.rgba(0, 0, 0, 0.18), radius: 1.5, x: 1, y: 2 }]
                    }
                }
            }
            contentItem: Item {}
            background: Item {}
        }
    }
}
