import QtQuick
import QtQuick.Layouts
import Tovren.Family
import Stashwell.UI

// The "Reactions Shortcut" window: the shortcut recorder, and below it the button that removes
// the reactions shortcut. The keys go to the recorder, which watches the whole window, so the
// button is reached with the pointer.
Rectangle {
    id: view

    // The window's root (ReactionsShortcutRoot): `recorder` and `remove()`.
    required property QtObject root

    readonly property alias recorderView: recorderView
    readonly property alias removeButton: removeButton

    implicitWidth: 412
    implicitHeight: 250
    color: ClipClay.surface
    palette.buttonText: ClipClay.ink

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        ShortcutRecorderView {
            id: recorderView
            root: view.root.recorder
            Layout.fillWidth: true
            Layout.preferredHeight: implicitHeight
        }
        ClipClayButtonStyle {
            id: removeButton
            Layout.alignment: Qt.AlignHCenter
            Layout.margins: 10
            text: "Remove shortcut"
            focusPolicy: Qt.NoFocus
            onClicked: view.root.remove()
        }
        Item { Layout.fillHeight: true }
    }
}
