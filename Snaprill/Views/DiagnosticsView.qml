import QtQuick
import QtQuick.Controls.Fusion
import QtQuick.Layouts
import Snaprill.Views

// "Beta diagnostics": what the log keeps, the switch that turns it on for this session, and the
// export of the report to a file of the user's choice.
Pane {
    id: root

    required property DiagnosticsViewModel viewModel

    implicitWidth: 420
    padding: 24

    // Each showing of the window starts from the log as it is.
    Connections {
        target: root.Window.window
        function onVisibleChanged() {
            if (root.Window.window.visible)
                root.viewModel.appear()
        }
    }

    ColumnLayout {
        width: parent.width
        spacing: 16

        Label {
            text: qsTr("Help explain a missed hold.")
            font.pixelSize: 15
            font.weight: Font.DemiBold
        }
        Label {
            Layout.fillWidth: true
            text: qsTr("Temporarily remember the last 200 gesture outcomes. No images, typed text, app names, or uploads.")
            wrapMode: Text.Wrap
            font.pixelSize: 13
            opacity: 0.65
        }
        Switch {
            objectName: "recordSwitch"
            text: qsTr("Record locally for this session")
            checked: root.viewModel.recording
            // The switch asks; the log's state is what it shows afterwards.
            onToggled: {
                root.viewModel.recording = checked
                checked = Qt.binding(() => root.viewModel.recording)
            }
        }
        RowLayout {
            spacing: 8
            Button {
                objectName: "exportButton"
                text: qsTr("Export report…")
                enabled: root.viewModel.recording && !root.viewModel.exporting
                onClicked: root.viewModel.exportReport()
            }
            Label {
                text: qsTr("Turning off clears the log.")
                font.pixelSize: 11
                opacity: 0.65
            }
        }
        Label {
            objectName: "message"
            text: root.viewModel.message
            font.pixelSize: 11
        }
    }
}
