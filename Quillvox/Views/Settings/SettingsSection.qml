import QtQuick
import QtQuick.Layouts
import Tovren.Family
import Quillvox.Design
import Quillvox.Settings

// One section of the settings window: its title in small capitals over a raised clay card that
// holds the section's rows. `badge` adds the "Shared with Snaprill" note to the title.
ColumnLayout {
    id: root

    property string title
    property bool badge: false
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
            color: ClayColor.clayMuted
        }
        Row {
            objectName: "sharedBadge"
            visible: root.badge
            spacing: 3
            opacity: 0.6
            SettingsSymbol {
                anchors.verticalCenter: parent.verticalCenter
                width: 11
                height: 11
                name: "link"
                weight: 1.2
                color: ClayColor.clayMuted
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: qsTr("Shared with Snaprill")
                font.pixelSize: 11
                color: ClayColor.clayMuted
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
                { color: Qt.rgba(ClayColor.clayShadow.r, ClayColor.clayShadow.g, ClayColor.clayShadow.b, 0.28), radius: 8, x: 7, y: 7 },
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
