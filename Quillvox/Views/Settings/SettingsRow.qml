import QtQuick
import QtQuick.Layouts
import Quillvox.Design

// A titled row of a settings card: the title, flexible space, and the row's control at its
// natural size. At least 48 high.
RowLayout {
    id: root

    property string title
    default property alias control: holder.data

    Layout.fillWidth: true
    Layout.minimumHeight: 48
    spacing: 0

    Text {
        text: root.title
        font.pixelSize: 14 // 13.5: pixel sizes are whole
        color: ClayColor.quillvoxInk
    }
    Item { Layout.fillWidth: true; Layout.minimumWidth: 12 }
    Item {
        id: holder
        implicitWidth: childrenRect.width
        implicitHeight: childrenRect.height
    }
}
