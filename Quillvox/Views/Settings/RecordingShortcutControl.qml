import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtQuick.Templates as T
import Tovren.Family
import Quillvox.Design
import Quillvox.Settings

// The settings row that shows the recording shortcut and records a new one: a click on the key
// caps starts listening, the new combination (or a lone Alt) is saved when its key goes up, and
// Escape gives up. A failure to register the stored shortcut shows under the row.
Item {
    id: root

    required property SettingsStore settings
    readonly property alias capture: capture
    readonly property alias keys: keys
    readonly property alias clearButton: clearButton

    implicitWidth: column.implicitWidth
    implicitHeight: Math.max(48, column.implicitHeight)

    RecordingShortcutCapture {
        id: capture
        settings: root.settings
    }

    // The row going away ends a capture it started.
    Component.onDestruction: capture.endCapture()

    ColumnLayout {
        id: column
        width: root.width
        anchors.verticalCenter: parent.verticalCenter
        spacing: 7

        RowLayout {
            Layout.fillWidth: true
            Text {
                text: qsTr("Shortcut")
                font.pixelSize: 14 // 13.5: pixel sizes are whole
                color: ClayColor.quillvoxInk
            }
            Item { Layout.fillWidth: true; Layout.minimumWidth: 12 }
            FamilyShortcutKeys {
                id: keys
                shortcut: capture.shortcut
                capturing: capture.capturing
                palette.buttonText: ClayColor.quillvoxInk
                onClicked: capture.beginCapture()
            }
            T.AbstractButton {
                id: clearButton
                visible: capture.hasShortcut
                implicitWidth: 18
                implicitHeight: 26
                hoverEnabled: true
                focusPolicy: Qt.NoFocus
                Accessible.role: Accessible.Button
                Accessible.name: qsTr("Remove recording shortcut")
                ToolTip.visible: hovered
                ToolTip.delay: 600
                ToolTip.text: qsTr("Remove shortcut")
                onClicked: capture.clear()
                contentItem: Item {
                    SettingsSymbol {
                        anchors.centerIn: parent
                        width: 9
                        height: 9
                        name: "xmark"
                        weight: 1.6
                        color: ClayColor.clayMuted
                    }
                }
            }
        }

        Text {
            objectName: "shortcutError"
            Layout.fillWidth: true
            visible: capture.error !== ""
            text: capture.error
            wrapMode: Text.Wrap
            font.pixelSize: 11
            color: Qt.rgba(0, 0, 0, 0.5)
        }
    }
}
