import QtQuick
import Tovren.Family
import Snaprill.Views

// The first row of the Capture card: the capture shortcut as key caps, recorded anew from the
// keyboard after a click (Escape gives up), cleared with the small button beside it; under the
// row, why a key was refused and the last problem registering the shortcut.
FamilyShortcutRow {
    id: root

    required property SnaprillModel app
    readonly property alias capture: capture

    recorder: capture
    clearToolTip: qsTr("Clear shortcut")

    CaptureShortcutCapture {
        id: capture
        model: root.app
    }
}
