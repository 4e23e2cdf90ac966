import QtQuick
import Tovren.Family
import Quillvox.Design
import Quillvox.Settings

// The settings row that shows the recording shortcut and records a new one: a click on the key
// caps starts listening, the new combination (or a lone Alt) is saved when its key goes up, and
// Escape gives up. A failure to register the stored shortcut shows under the row.
FamilyShortcutRow {
    id: root

    required property SettingsStore settings
    readonly property alias capture: capture

    recorder: capture
    clearToolTip: qsTr("Remove shortcut")
    clearName: qsTr("Remove recording shortcut")
    ink: ClayColor.quillvoxInk

    RecordingShortcutCapture {
        id: capture
        settings: root.settings
    }
}
