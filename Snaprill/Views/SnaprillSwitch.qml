import QtQuick
import QtQuick.Layouts
import Tovren.Family

// A labelled clay switch of a settings card in the program's accent, at least 48 high.
FamilyClayToggleStyle {
    Layout.fillWidth: true
    Layout.minimumHeight: 48
    accent: Qt.rgba(84 / 255, 104 / 255, 212 / 255, 1)
    font.pixelSize: 14 // 13.5: pixel sizes are whole
    palette.windowText: Qt.rgba(63 / 255, 58 / 255, 51 / 255, 1)
}
