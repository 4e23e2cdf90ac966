import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtQuick.Templates as T
import Tovren.Family
import Quillvox.Design
import Quillvox.Settings

// The first-run window: the gesture, the three permissions dictation needs, then the speech
// model, with one button that always offers the next step and finally the first dictation
// (`done`).
T.Control {
    id: root

    required property LocalSpeechModelStore speech
    required property PermissionCoordinator permissions
    // The ring's fill; it fills and empties while the window shows, or stays full with Reduce
    // Motion on.
    property real progress: 0

    signal done()

    readonly property alias viewModel: vm
    readonly property alias stepButton: stepButton
    readonly property alias illustration: illustration
    readonly property color secondary: Qt.rgba(0, 0, 0, 0.5)
    readonly property bool reduceMotion: ClayEnvironment.reduceMotion

    implicitWidth: 420
    implicitHeight: column.implicitHeight + 60
    palette.windowText: ClayColor.quillvoxInk
    palette.buttonText: ClayColor.quillvoxInk

    WelcomeViewModel {
        id: vm
        speech: root.speech
        permissions: root.permissions
        onDone: root.done()
    }

    background: Rectangle { color: "#ECECEC" }

    SequentialAnimation {
        id: ringAnimation
        loops: Animation.Infinite
        running: root.visible && !root.reduceMotion
        NumberAnimation { target: root; property: "progress"; from: 0; to: 1; duration: 1500; easing.type: Easing.InOutQuad }
        NumberAnimation { target: root; property: "progress"; from: 1; to: 0; duration: 1500; easing.type: Easing.InOutQuad }
    }
    onReduceMotionChanged: if (reduceMotion) progress = 1
    Component.onCompleted: if (reduceMotion) progress = 1

    contentItem: Item {
        ColumnLayout {
            id: column
            x: 30
            width: parent.width - 60
            anchors.verticalCenter: parent.verticalCenter
            spacing: 18

            RowLayout {
                Layout.fillWidth: true
                SettingsSymbol {
                    implicitWidth: 30
                    implicitHeight: 30
                    name: "waveform.circle.fill"
                    color: ClayColor.quillvoxViolet
                }
                Text {
                    text: qsTr("Quillvox")
                    font.pixelSize: 23
                    font.weight: Font.DemiBold
                    color: ClayColor.quillvoxInk
                }
                Item { Layout.fillWidth: true }
                Text {
                    objectName: "version"
                    text: vm.versionText
                    font.pixelSize: 11
                    color: root.secondary
                }
            }

            HoldGestureIllustration {
                id: illustration
                Layout.alignment: Qt.AlignHCenter
                progress: root.progress
            }

            Text {
                Layout.alignment: Qt.AlignHCenter
                text: qsTr("Hold. Release. Speak.")
                font.pixelSize: 25
                font.weight: Font.DemiBold
                color: ClayColor.quillvoxInk
            }

            Rectangle {
                objectName: "permissionCard"
                visible: !vm.accessReady
                Layout.fillWidth: true
                implicitHeight: rows.implicitHeight
                radius: 16
                color: Qt.rgba(0, 0, 0, 0.1 * 0.4)
                Column {
                    id: rows
                    x: 14
                    width: parent.width - 28
                    Repeater {
                        model: [
                            { symbol: "mic", title: qsTr("Microphone"), granted: vm.microphoneGranted },
                            { symbol: "waveform", title: qsTr("Speech Recognition"), granted: vm.speechGranted },
                            { symbol: "hand.point.up.left", title: qsTr("Accessibility"), granted: vm.accessibilityGranted }
                        ]
                        RowLayout {
                            required property var modelData
                            width: rows.width
                            height: 38
                            Accessible.role: Accessible.StaticText
                            Accessible.name: modelData.title + (modelData.granted ? qsTr(", allowed") : qsTr(", not allowed"))
                            Item {
                                implicitWidth: 22
                                implicitHeight: 18
                                SettingsSymbol {
                                    anchors.centerIn: parent
                                    width: 18
                                    height: 18
                                    name: modelData.symbol
                                    color: ClayColor.quillvoxViolet
                                }
                            }
                            Text {
                                text: modelData.title
                                font.pixelSize: 13
                                color: ClayColor.quillvoxInk
                            }
                            Item { Layout.fillWidth: true }
                            SettingsSymbol {
                                objectName: "granted"
                                implicitWidth: 16
                                implicitHeight: 16
                                name: modelData.granted ? "checkmark.circle.fill" : "circle"
                                color: modelData.granted ? ClayColor.quillvoxMint : root.secondary
                            }
                        }
                    }
                }
            }
            Text {
                visible: !vm.accessReady
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                text: qsTr("Audio stays on this computer. Speech Recognition access enables live words.")
                wrapMode: Text.Wrap
                font.pixelSize: 11
                color: root.secondary
            }

            SettingsSymbol {
                objectName: "accessReadyMark"
                visible: vm.accessReady
                Layout.alignment: Qt.AlignHCenter
                implicitWidth: 30
                implicitHeight: 30
                name: "checkmark.circle.fill"
                color: ClayColor.quillvoxMint
            }
            Text {
                visible: vm.accessReady
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                text: qsTr("Click and hold, then let go. Click Stop when finished.")
                wrapMode: Text.Wrap
                font.pixelSize: 13
                color: root.secondary
            }

            LocalSpeechSetupView {
                objectName: "speechCard"
                visible: vm.accessReady
                Layout.fillWidth: true
                speech: root.speech
            }

            ClayActionButtonStyle {
                id: stepButton
                objectName: "stepButton"
                Layout.fillWidth: true
                primary: true
                text: vm.stepLabel
                enabled: vm.stepEnabled
                font.pixelSize: 14
                implicitHeight: Math.max(38, implicitContentHeight + 22)
                // The step button is where the keyboard starts: Space takes the next step.
                focus: true
                onClicked: vm.advance()
            }
        }
    }
}
