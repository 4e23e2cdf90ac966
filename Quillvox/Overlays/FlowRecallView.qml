import QtQuick
import Tovren.Family
import Quillvox.Design
import Quillvox.Overlays

// The recall capsule beside the pill: one bead per recent dictation (at most five; an empty ring
// when there are none). A click shows or hides the Thoughts panel; a drag moves nothing.
Item {
    id: root

    // The number of recent dictations (the outbox's thoughts).
    property int count: 0
    signal toggled()

    readonly property bool reduceMotion: ClayEnvironment.reduceMotion
    readonly property bool hovered: interaction.hovered
    readonly property alias beads: beads

    width: 76
    height: 29

    Accessible.role: Accessible.Button
    Accessible.name: qsTr("Thoughts, ") + root.count + qsTr(" recent dictations")

    Rectangle {
        anchors.fill: parent
        radius: height / 2
        color: Qt.rgba(1, 1, 1, root.hovered ? 0.051 : 0)
        border.width: 0.8
        border.color: Qt.rgba(1, 1, 1, root.hovered ? 0.141 : 0)
    }

    Row {
        id: beads
        anchors.centerIn: parent
        spacing: 3.2

        Rectangle {
            visible: root.count === 0
            width: 5
            height: 5
            radius: 2.5
            anchors.verticalCenter: parent.verticalCenter
            color: "transparent"
            border.width: 1
            border.color: Qt.rgba(201 / 255, 210 / 255, 192 / 255, 0.44)
            opacity: 0.5
        }

        Repeater {
            model: Math.min(root.count, 5)
            // An 8-point slot each; the bead's shadow reaches past it.
            Item {
                width: 8
                height: 8
                anchors.verticalCenter: parent.verticalCenter
                opacity: 0
                Component.onCompleted: opacity = 1
                Behavior on opacity {
                    enabled: !root.reduceMotion
                    NumberAnimation { duration: 180; easing.type: Easing.OutQuad }
                }
                ApprovedBead {
                    anchors.centerIn: parent
                    hovered: root.hovered
                }
            }
        }
    }

    IdleRecorderInteraction {
        id: interaction
        anchors.fill: parent
        label: "Thoughts"
        toolTip: qsTr("Thoughts")
        cursorKind: "hand"
        onClicked: root.toggled()
    }
}
