import QtQuick
import QtQuick.Layouts

// A titled row of a settings card: the title, flexible space, and the row's control at its
// natural size. At least 48 high.
RowLayout {
    id: root

    property string title
    property color ink: Qt.rgba(63 / 255, 58 / 255, 51 / 255, 1)
    default property alias control: holder.data

    Layout.fillWidth: true
    Layout.minimumHeight: 48
    spacing: 0

    Text {
        text: root.title
        font.pixelSize: 14 // 13.5: pixel sizes are whole
        color: root.ink
    }
    Item { Layout.fillWidth: true; Layout.minimumWidth: 12 }
    Item {
        id: holder
        implicitWidth: childrenRect.width
        implicitHeight: childrenRect.height
    }
}
