import QtQuick
import Quillvox.Overlays

// One row of the Thoughts panel: a card with the thought's age and up to three lines of its
// transcript. A click reads it (library mode) or pastes it at the cursor; outside library mode
// a "Paste at cursor" hint and an archive button show while the pointer is on the card. A right
// click asks for the thought's actions.
Item {
    id: root

    property string age
    property string transcript
    property bool expanded: false
    property bool selected: false
    property bool disabled: false
    readonly property bool hovered: cardHover.hovered
    readonly property bool focused: main.activeFocus
    readonly property alias archiveButton: archiveButton
    readonly property alias hint: hint
    readonly property real shown: hovered || focused ? 0.8 : 0
    signal clicked()
    signal archive()
    signal actionsAsked(real screenX, real screenY)

    implicitHeight: content.implicitHeight + 10 + (expanded ? 12 : 29)

    Accessible.role: Accessible.Button
    Accessible.name: root.transcript
    Accessible.description: root.age
    Accessible.onPressAction: if (!root.disabled) root.clicked()

    HoverHandler {
        id: cardHover
    }

    Rectangle {
        anchors.fill: parent
        radius: 12
        color: root.selected ? Qt.rgba(217 / 255, 152 / 255, 106 / 255, 0.047)
                             : Qt.rgba(1, 1, 1, root.hovered ? 0.039 : 0.016)
        border.width: 1
        border.color: root.selected ? Qt.rgba(208 / 255, 162 / 255, 123 / 255, 0.3)
                                    : Qt.rgba(1, 1, 1, root.hovered ? 0.153 : 0.063)
        Behavior on color { ColorAnimation { duration: 150; easing.type: Easing.OutQuad } }
        Behavior on border.color { ColorAnimation { duration: 150; easing.type: Easing.OutQuad } }
    }

    Column {
        id: content
        x: 10
        y: 10
        width: root.width - 20
        spacing: 6

        Text {
            width: parent.width
            height: 14
            verticalAlignment: Text.AlignVCenter
            text: root.age
            font.pixelSize: 9
            color: Qt.rgba(131 / 255, 148 / 255, 137 / 255, 1)
            elide: Text.ElideRight
        }

        Text {
            width: parent.width
            text: root.transcript
            textFormat: Text.PlainText
            font.pixelSize: 12
            font.letterSpacing: -0.1
            lineHeightMode: Text.FixedHeight
            lineHeight: 12 * 1.2 + 4
            maximumLineCount: 3
            wrapMode: Text.Wrap
            elide: Text.ElideRight
            color: Qt.rgba(214 / 255, 221 / 255, 210 / 255, 1)
        }
    }

    // The card's own button: its whole rectangle, padding included.
    IdleRecorderInteraction {
        id: main
        anchors.fill: parent
        enabled: !root.disabled
        label: root.expanded ? qsTr("Read thought") : qsTr("Paste at cursor")
        toolTip: label
        activeFocusOnTab: true
        onClicked: root.clicked()
        Keys.onSpacePressed: root.clicked()
        Keys.onReturnPressed: root.clicked()
    }

    TapHandler {
        acceptedButtons: Qt.RightButton
        onTapped: (eventPoint) => {
            const global = root.mapToGlobal(eventPoint.position.x, eventPoint.position.y)
            root.actionsAsked(global.x, global.y)
        }
    }

    Text {
        id: hint
        visible: !root.expanded
        anchors.left: parent.left
        anchors.bottom: parent.bottom
        anchors.leftMargin: 10
        anchors.bottomMargin: 8
        text: qsTr("Paste at cursor")
        font.pixelSize: 10
        color: Qt.rgba(203 / 255, 184 / 255, 168 / 255, 1)
        opacity: root.shown
        Behavior on opacity { NumberAnimation { duration: 150; easing.type: Easing.OutQuad } }
    }

    StudyIconButton {
        id: archiveButton
        visible: !root.expanded
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.rightMargin: 4
        anchors.bottomMargin: 3
        symbol: "archivebox"
        label: qsTr("Archive thought")
        opacity: root.shown
        Behavior on opacity { NumberAnimation { duration: 150; easing.type: Easing.OutQuad } }
        onActivated: root.archive()
    }
}
