import QtQuick
import Quillvox.Settings

// The settings window's root: the settings view, fed from the host the program made. The two
// family values come from the host's copies, so nothing else of the program's model reaches it.
SettingsView {
    id: root

    required property SettingsHost host

    settings: host.settings
    permissions: host.permissions
    speech: host.speech
    volume: host.volume
    screenshotAvailable: host.screenshotAvailable
    compatibilityIssue: host.compatibilityIssue
    historyAvailable: host.historyAvailable
    legacySnaprillRunning: host.legacySnaprillRunning
    onPermissionsRequested: host.openPermissions()
    onHistoryRequested: host.openHistory()
}
