import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtQuick.Templates as T
import Tovren.Family

// The settings row that shows a program's global shortcut and records a new one through the
// program's `recorder`: "Shortcut", the key caps (a click starts listening), a small button that
// clears the shortcut, and under the row why the last key was refused and the last failure to
// register the shortcut. A recorder that goes away with the row ends its capture.
Item {
    id: root

    required property ShortcutRecorder recorder
    property string clearToolTip: qsTr("Clear shortcut")
    property string clearName: clearToolTip
    property color ink: Qt.rgba(63 / 255, 58 / 255, 51 / 255, 1)
    readonly property alias keys: keys
    readonly property alias clearButton: clearButton

    implicitWidth: column.implicitWidth
    implicitHeight: Math.max(48, column.implicitHeight)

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
                color: root.ink
            }
            Item { Layout.fillWidth: true; Layout.minimumWidth: 12 }
            FamilyShortcutKeys {
                id: keys
                shortcut: root.recorder.shortcut
                capturing: root.recorder.capturing
                palette.buttonText: root.ink
                onClicked: root.recorder.beginCapture()
            }
            T.AbstractButton {
                id: clearButton
                visible: root.recorder.hasShortcut
                implicitWidth: 18
                implicitHeight: 26
                hoverEnabled: true
                focusPolicy: Qt.NoFocus
                Accessible.role: Accessible.Button
                Accessible.name: root.clearName
                ToolTip.visible: hovered
                ToolTip.delay: 600
                ToolTip.text: root.clearToolTip
                onClicked: root.recorder.clear()
                contentItem: Item {
                    FamilySymbol {
                        anchors.centerIn: parent
                        width: 9
                        height: 9
                        name: "xmark"
                        weight: 1.6
                        color: Qt.rgba(118 / 255, 108 / 255, 98 / 255, 1)
                    }
                }
            }
        }

        Text {
            objectName: "shortcutRefusal"
            Layout.fillWidth: true
            visible: root.recorder.refusal !== ""
            text: root.recorder.refusal
            wrapMode: Text.Wrap
            font.pixelSize: 11
            color: Qt.rgba(0, 0, 0, 0.5)
        }
        Text {
            objectName: "shortcutError"
            Layout.fillWidth: true
            visible: root.recorder.error !== ""
            text: root.recorder.error
            wrapMode: Text.Wrap
            font.pixelSize: 11
            color: Qt.rgba(0, 0, 0, 0.5)
        }
    }
}
