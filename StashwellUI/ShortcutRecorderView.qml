import QtQuick
import QtQuick.Layouts
import Tovren.Family
import Stashwell.UI

// The shortcut window: a prompt to press the new shortcut, the recorder's note (why the last
// combination was refused), and Cancel. The keys themselves go to the recorder, which watches
// the whole window.
Rectangle {
    id: view

    // The window's root (ShortcutRecorder): `note` and `cancel()`.
    required property QtObject root

    readonly property alias note: note
    readonly property alias cancelButton: cancelButton

    implicitWidth: 380
    implicitHeight: 180
    color: ClipClay.surface
    palette.buttonText: ClipClay.ink

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 16
        spacing: 8

        RowLayout {
            ClipSymbol {
                width: 17; height: 17; size: 17
                name: "keyboard"
                color: ClipClay.accent
            }
            Text {
                text: "Record shortcut"
                font.pixelSize: 17
                font.weight: Font.DemiBold
                color: ClipClay.ink
            }
            Item { Layout.fillWidth: true }
        }
        Rectangle {
            Layout.fillWidth: true
            Layout.minimumHeight: 37
            radius: 10
            color: ClipClay.well
            border.width: 1
            border.color: ClipClay.alpha(ClipClay.accent, 0.45)
            Text {
                anchors.centerIn: parent
                text: "Press your new shortcut"
                font.pixelSize: 13
                font.weight: Font.Medium
                color: ClipClay.ink
            }
        }
        Text {
            id: note
            Layout.fillWidth: true
            Layout.preferredHeight: 29
            verticalAlignment: Text.AlignTop
            text: view.root.note
            font.pixelSize: 11
            color: ClipClay.secondary
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
            Accessible.name: text
        }
        RowLayout {
            Layout.fillWidth: true
            Text { text: "Esc to cancel"; font.pixelSize: 11; color: ClipClay.secondary }
            Item { Layout.fillWidth: true }
            ClipClayButtonStyle {
                id: cancelButton
                text: "Cancel"
                focusPolicy: Qt.NoFocus
                onClicked: view.root.cancel()
            }
        }
    }
}
