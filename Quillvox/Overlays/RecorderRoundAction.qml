import QtQuick
import Tovren.Family
import Quillvox.Design

// A round 28-point button beside the recording pill: Cancel (a quiet dark disc with a cross) or
// Finish (the accent disc with a check mark). While a recording runs, resting on it for 1.7 s
// shows what it does above or below it. A press hides the hint and acts once.
Item {
    id: root

    property string symbol
    property string label
    property bool primary: false
    property bool isLive: false
    property bool tooltipAbove: true
    signal action()

    readonly property bool hovered: mouse.containsMouse && root.enabled
    readonly property bool pressed: mouse.pressed
    property bool tooltip: false
    readonly property alias disc: disc
    readonly property alias hint: hint

    readonly property bool reduceMotion: ClayEnvironment.reduceMotion

    width: 28
    height: 28

    Accessible.role: Accessible.Button
    Accessible.name: root.label
    Accessible.onPressAction: root.press()

    function press() {
        tooltip = false
        root.action()
    }

    // The hint waits for the pointer to rest over a live button; any change starts it afresh.
    readonly property bool hintWanted: hovered && isLive
    onHintWantedChanged: {
        tooltip = false
        if (hintWanted)
            hintDelay.restart()
        else
            hintDelay.stop()
    }
    Timer {
        id: hintDelay
        interval: 1700
        onTriggered: root.tooltip = root.hintWanted
    }
    Component.onDestruction: tooltip = false

    Item {
        id: face
        anchors.fill: parent
        // Pressed, the face gives a little; hovered, it swells.
        scale: (root.pressed ? 0.95 : 1) * (root.hovered ? 1.08 : 1)
        Behavior on scale {
            enabled: !root.reduceMotion
            NumberAnimation { duration: 120; easing.type: Easing.OutQuad }
        }

        ClaySurface {
            id: disc
            anchors.fill: parent
            anchors.margins: -bleed
            shape: ClaySurface.Circle
            fillColor: root.primary
                ? (root.hovered ? Qt.rgba(236 / 255, 122 / 255, 80 / 255, 1) : Qt.rgba(217 / 255, 100 / 255, 63 / 255, 1))
                : (root.hovered ? Qt.rgba(101 / 255, 112 / 255, 107 / 255, 0.87) : Qt.rgba(37 / 255, 44 / 255, 48 / 255, 0.72))
            borderWidth: 1
            borderColor: Qt.rgba(1, 1, 1, root.primary ? 0.33 : (root.hovered ? 0.44 : 0.208))
            dropShadows: root.primary ? [{ color: Qt.rgba(115 / 255, 52 / 255, 27 / 255, 0.15), radius: 2.5, x: 0, y: 2 }] : []
        }

        StudyGlyph {
            anchors.centerIn: parent
            width: 12.6
            height: 12.6
            symbol: root.symbol
            lineWidth: 1.7
            color: root.primary ? "white" : Qt.rgba(246 / 255, 244 / 255, 237 / 255, 1)
        }
    }

    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        enabled: root.enabled
        cursorShape: Qt.PointingHandCursor
        onClicked: root.press()
    }

    // What the button does, in words, once the pointer rested on it.
    Rectangle {
        id: hint
        visible: root.tooltip
        anchors.horizontalCenter: parent.horizontalCenter
        y: root.tooltipAbove ? -29 : 33
        width: hintText.implicitWidth + 14
        height: hintText.implicitHeight + 8
        radius: height / 2
        color: Qt.rgba(23 / 255, 27 / 255, 32 / 255, 1)
        Text {
            id: hintText
            anchors.centerIn: parent
            text: root.primary ? qsTr("Finish & save") : qsTr("Cancel")
            font.pixelSize: 10
            color: "white"
        }
    }
}
