import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tovren.Family
import Quillvox.Design

// A labelled clay switch of a settings card, at least 48 high, with an optional hover help.
FamilyClayToggleStyle {
    id: root

    property string help

    Layout.fillWidth: true
    Layout.minimumHeight: 48
    accent: ClayColor.quillvoxViolet
    font.pixelSize: 14 // 13.5: pixel sizes are whole
    palette.windowText: ClayColor.quillvoxInk
    hoverEnabled: help !== ""
    ToolTip.visible: hovered && help !== ""
    ToolTip.delay: 600
    ToolTip.text: help
}
