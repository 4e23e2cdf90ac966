import QtQuick
import Quillvox.Overlays

// The Thoughts panel's text button, in its footer look (`footer`) or its plain look: a quiet
// rounded label whose fill deepens only while the mouse button is held on it.
Item {
    id: root

    property bool footer: false
    property string text
    // The clock-and-arrow mark before the text (the footer's library toggle in recent mode).
    property bool historyMark: false
    readonly property bool pressed: area.pressed
    signal activated()

    implicitWidth: row.implicitWidth + 18
    implicitHeight: row.implicitHeight + (footer ? 12 : 14)
    width: implicitWidth
    height: implicitHeight

    Accessible.role: Accessible.Button
    Accessible.name: root.text
    Accessible.onPressAction: root.activated()

    Rectangle {
        anchors.fill: parent
        radius: root.footer ? 9 : 10
        color: root.footer ? Qt.rgba(1, 1, 1, root.pressed ? 0.09 : 0.031)
                           : Qt.rgba(208 / 255, 170 / 255, 135 / 255, root.pressed ? 0.12 : 0.043)
        border.width: 1
        border.color: root.footer ? Qt.rgba(1, 1, 1, 0.125) : Qt.rgba(208 / 255, 170 / 255, 135 / 255, 0.165)
    }

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 6

        ThoughtsHistoryMark {
            visible: root.historyMark
            width: 12
            height: 12
            anchors.verticalCenter: parent.verticalCenter
            color: label.color
        }

        Text {
            id: label
            anchors.verticalCenter: parent.verticalCenter
            text: root.text
            font.pixelSize: 11
            font.weight: root.footer ? Font.Medium : Font.Normal
            color: root.footer ? "#E7DED5" : "#D2BDA8"
        }
    }

    MouseArea {
        id: area
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: root.activated()
    }
}
