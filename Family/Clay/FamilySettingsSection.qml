import QtQuick
import QtQuick.Layouts
import Tovren.Family

// One section of a settings window: its title in small capitals over a raised clay card that
// holds the section's rows. A `badgeText` ("Shared with …") follows the title with a link symbol.
ColumnLayout {
    id: root

    property string title
    property string badgeText
    property color badgeColor: Qt.rgba(166 / 255, 155 / 255, 143 / 255, 1)
    default property alias content: card.data
    readonly property alias cardSurface: surface

    spacing: 8

    RowLayout {
        Layout.leftMargin: 4
        Layout.rightMargin: 4
        spacing: 6
        Text {
            text: root.title.toUpperCase()
            font.pixelSize: 11 // 10.5: pixel sizes are whole
            font.weight: Font.DemiBold
            font.letterSpacing: 1.2
            color: Qt.rgba(118 / 255, 108 / 255, 98 / 255, 1)
        }
        Row {
            objectName: "sharedBadge"
            visible: root.badgeText !== ""
            spacing: 3
            FamilySymbol {
                anchors.verticalCenter: parent.verticalCenter
                width: 11
                height: 11
                name: "link"
                weight: 1.2
                color: root.badgeColor
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: root.badgeText
                font.pixelSize: 11
                color: root.badgeColor
            }
        }
    }

    Item {
        Layout.fillWidth: true
        implicitHeight: card.implicitHeight + 8

        ClaySurface {
            id: surface
            anchors.fill: parent
            anchors.margins: -bleed
            radius: 18
            fillColor: Qt.rgba(236 / 255, 231 / 255, 224 / 255, 1)
            dropShadows: [
                { color: Qt.rgba(150 / 255, 132 / 255, 110 / 255, 0.28), radius: 8, x: 7, y: 7 },
                { color: Qt.rgba(1, 1, 1, 0.85), radius: 7, x: -6, y: -6 }
            ]
        }

        ColumnLayout {
            id: card
            x: 16
            y: 4
            width: parent.width - 32
            spacing: 0
        }
    }
}
