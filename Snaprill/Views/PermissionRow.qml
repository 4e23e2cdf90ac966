import QtQuick
import QtQuick.Layouts
import Tovren.Family

// One row of the Access card: a check when the permission is granted, otherwise a warning mark
// and "Open Settings".
RowLayout {
    id: root

    property string title
    property bool granted
    signal openSettings()

    Layout.fillWidth: true
    Layout.minimumHeight: 48

    FamilySymbol {
        objectName: "permissionSymbol"
        implicitWidth: 16
        implicitHeight: 16
        name: root.granted ? "checkmark.circle.fill" : "exclamationmark.circle"
        weight: 1.5
        color: Qt.rgba(63 / 255, 58 / 255, 51 / 255, 1)
    }
    Text {
        text: root.title
        font.pixelSize: 14 // 13.5: pixel sizes are whole
        color: Qt.rgba(63 / 255, 58 / 255, 51 / 255, 1)
    }
    Item { Layout.fillWidth: true }
    FamilyClayButtonStyle {
        objectName: "openSettings"
        visible: !root.granted
        text: qsTr("Open Settings")
        onClicked: root.openSettings()
    }
}
