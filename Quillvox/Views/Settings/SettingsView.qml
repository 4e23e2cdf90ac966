import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtQuick.Templates as T
import Tovren.Family
import Quillvox.Design
import Quillvox.Settings

// The dictation program's settings: whether dictation is ready, the speech model, the voice and
// wheel settings shared with the family, and the general ones. Plain settings are bound to the
// store; every rule goes through the view model. `permissionsRequested` and `historyRequested`
// are the window's two ways out.
T.Control {
    id: root

    property bool screenshotAvailable: false
    property string compatibilityIssue: ""
    required property SettingsStore settings
    required property PermissionCoordinator permissions
    required property LocalSpeechModelStore speech
    required property SoundVolumeSetting volume
    property bool historyAvailable: true
    // Read once, when the window's content is made.
    property bool legacySnaprillRunning: false

    signal permissionsRequested()
    signal historyRequested()

    readonly property alias viewModel: vm
    readonly property alias scroller: scroller
    readonly property alias loginAlert: loginAlert
    readonly property color violet: ClayColor.quillvoxViolet
    readonly property color violet65: Qt.rgba(violet.r, violet.g, violet.b, 0.65)

    implicitWidth: 480
    implicitHeight: 720
    font.pixelSize: 14 // 13.5: pixel sizes are whole
    palette.windowText: ClayColor.quillvoxInk
    palette.buttonText: ClayColor.quillvoxInk
    palette.highlight: violet

    SettingsViewModel {
        id: vm
        settings: root.settings
        permissions: root.permissions
        speech: root.speech
        volume: root.volume
        screenshotAvailable: root.screenshotAvailable
    }

    // What the desktop allows is read again each time the window shows.
    Component.onCompleted: vm.refresh()
    Connections {
        target: root.Window.window
        function onVisibleChanged() {
            if (root.Window.window.visible)
                vm.refresh()
        }
    }

    background: Rectangle { color: "#E9E4DD" }

    contentItem: ColumnLayout {
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            Layout.margins: 20
            spacing: 12
            ClayAppIcon { size: 44 }
            Text {
                text: qsTr("Quillvox")
                font.pixelSize: 20
                font.weight: Font.DemiBold
                color: ClayColor.quillvoxInk
            }
            Item { Layout.fillWidth: true }
            Text {
                objectName: "version"
                text: vm.versionText
                font.family: "monospace"
                font.pixelSize: 11
                color: ClayColor.clayMuted
            }
        }

        ScrollView {
            id: scroller
            Layout.fillWidth: true
            Layout.fillHeight: true
            contentWidth: availableWidth
            ScrollBar.vertical.policy: ScrollBar.AlwaysOn
            ScrollBar.horizontal.policy: ScrollBar.AlwaysOff

            ColumnLayout {
                id: sections
                x: 20
                width: scroller.availableWidth - 40
                spacing: 16

                // Status.
                Item {
                    objectName: "statusRow"
                    Layout.fillWidth: true
                    implicitHeight: statusLine.implicitHeight + 20
                    FamilyClayInset { anchors.fill: parent; anchors.margins: -bleed }
                    RowLayout {
                        id: statusLine
                        x: 12
                        width: parent.width - 24
                        anchors.verticalCenter: parent.verticalCenter
                        Rectangle {
                            objectName: "statusDot"
                            width: 7
                            height: 7
                            radius: 3.5
                            color: vm.ready ? ClayColor.quillvoxMint : ClayColor.quillvoxAmber
                        }
                        Text {
                            objectName: "statusText"
                            text: vm.statusText
                            font.pixelSize: 13
                            font.weight: Font.DemiBold
                            color: ClayColor.quillvoxInk
                        }
                        Item { Layout.fillWidth: true; implicitHeight: openSettings.implicitHeight }
                        Text {
                            visible: vm.ready
                            text: qsTr("Microphone · Mouse")
                            font.pixelSize: 12 // 11.5: pixel sizes are whole
                            color: ClayColor.clayMuted
                        }
                        FamilyClayButtonStyle {
                            id: openSettings
                            objectName: "openSettings"
                            visible: !vm.accessReady
                            text: qsTr("Open Settings")
                            onClicked: root.permissionsRequested()
                        }
                    }
                }

                // A family compatibility problem.
                Rectangle {
                    objectName: "compatibilityBanner"
                    visible: root.compatibilityIssue !== ""
                    Layout.fillWidth: true
                    implicitHeight: bannerRow.implicitHeight + 28
                    radius: 12
                    color: "#FFF6E8"
                    RowLayout {
                        id: bannerRow
                        x: 14
                        y: 14
                        width: parent.width - 28
                        spacing: 8
                        FamilySymbol {
                            Layout.alignment: Qt.AlignTop
                            implicitWidth: 14
                            implicitHeight: 14
                            name: "arrow.triangle.2.circlepath"
                            weight: 1.3
                            color: ClayColor.quillvoxInk
                        }
                        Text {
                            Layout.fillWidth: true
                            text: root.compatibilityIssue
                            wrapMode: Text.Wrap
                            font.pixelSize: 12
                            color: ClayColor.quillvoxInk
                        }
                    }
                }

                SettingsSection {
                    title: qsTr("Speech")
                    Layout.fillWidth: true
                    LocalSpeechSetupView {
                        objectName: "speechCard"
                        Layout.fillWidth: true
                        speech: root.speech
                    }
                }

                SettingsSection {
                    objectName: "voiceSection"
                    title: qsTr("Voice")
                    Layout.fillWidth: true

                    RecordingShortcutControl {
                        objectName: "shortcutRow"
                        Layout.fillWidth: true
                        settings: root.settings
                    }
                    SettingsSwitch {
                        objectName: "muteSwitch"
                        text: qsTr("Quiet media while recording")
                        help: qsTr("Mute supported sound output while recording, then restore it. Browser playback may continue silently.")
                        isOn: root.settings.muteWhileRecording
                        onIsOnEdited: (on) => root.settings.muteWhileRecording = on
                    }
                    SettingsSwitch {
                        objectName: "pasteSwitch"
                        text: qsTr("Paste when I stop")
                        isOn: root.settings.pasteOnStop
                        onIsOnEdited: (on) => root.settings.pasteOnStop = on
                    }
                    SettingsSwitch {
                        objectName: "copySwitch"
                        text: qsTr("Copy when I stop")
                        help: qsTr("Keep the completed dictation on your clipboard for Ctrl+V. Does not replace something you copied while it was finishing.")
                        isOn: root.settings.copyOnStop
                        onIsOnEdited: (on) => root.settings.copyOnStop = on
                    }
                    FamilySettingsRow {
                        title: qsTr("Live words")
                        FamilyClaySegments {
                            objectName: "liveWords"
                            accent: root.violet
                            options: [{ title: qsTr("Expand"), value: "expand" }, { title: qsTr("Line"), value: "line" },
                                      { title: qsTr("Off"), value: "off" }]
                            selection: vm.liveWords
                            onSelectionEdited: (value) => vm.chooseLiveWords(value)
                        }
                    }
                    FamilySettingsRow {
                        title: qsTr("Starting rows")
                        FamilyClaySegments {
                            objectName: "startingRows"
                            accent: root.violet
                            options: [{ title: "1", value: 1 }, { title: "2", value: 2 }, { title: "3", value: 3 },
                                      { title: "4", value: 4 }, { title: "5", value: 5 }]
                            selection: root.settings.visibleThoughts
                            onSelectionEdited: (value) => root.settings.visibleThoughts = value
                        }
                    }
                    SettingsSwitch {
                        objectName: "idleRecorderSwitch"
                        text: qsTr("Show idle recorder")
                        isOn: root.settings.showIdleRecorder
                        onIsOnEdited: (on) => root.settings.showIdleRecorder = on
                    }
                    FamilySettingsRow {
                        title: qsTr("Thought dots")
                        FamilyClaySegments {
                            objectName: "thoughtDots"
                            accent: root.violet
                            options: [{ title: qsTr("On hover"), value: "hover" }, { title: qsTr("Always"), value: "always" },
                                      { title: qsTr("Never"), value: "never" }]
                            selection: vm.thoughtDots
                            onSelectionEdited: (value) => vm.chooseThoughtDots(value)
                        }
                    }
                    FamilySettingsRow {
                        title: qsTr("Archive thoughts after")
                        FamilyClaySegments {
                            objectName: "archiveAfter"
                            accent: root.violet
                            options: vm.archiveOptions
                            selection: root.settings.outboxArchiveAfter
                            onSelectionEdited: (value) => root.settings.outboxArchiveAfter = value
                        }
                    }
                }

                SettingsSection {
                    objectName: "wheelSection"
                    title: qsTr("Wheel")
                    badge: root.screenshotAvailable
                    Layout.fillWidth: true

                    Item {
                        Layout.fillWidth: true
                        implicitHeight: ringDelay.implicitHeight + 16
                        FamilyClaySlider {
                            id: ringDelay
                            objectName: "ringDelay"
                            y: 8
                            width: parent.width
                            title: qsTr("Ring appears after")
                            value: root.settings.ringDelay
                            range: [0.1, 0.4]
                            accent: root.violet65
                            milliseconds: true
                            font.pixelSize: 14
                            onValueEdited: (value) => root.settings.ringDelay = value
                        }
                    }
                    Item {
                        Layout.fillWidth: true
                        implicitHeight: ringFill.implicitHeight + 16
                        FamilyClaySlider {
                            id: ringFill
                            objectName: "ringFill"
                            y: 8
                            width: parent.width
                            title: qsTr("Ring fills in")
                            value: root.settings.ringFill
                            range: [0.2, 0.8]
                            accent: root.violet
                            milliseconds: true
                            font.pixelSize: 14
                            onValueEdited: (value) => root.settings.ringFill = value
                        }
                    }
                    FamilySettingsRow {
                        title: qsTr("Wheel size")
                        FamilyClaySegments {
                            objectName: "wheelSize"
                            accent: root.violet
                            options: [{ title: "S", value: 170 }, { title: "M", value: 210 }, { title: "L", value: 270 }]
                            selection: vm.wheelSizeSelection
                            onSelectionEdited: (value) => vm.chooseWheelSize(value)
                        }
                    }
                    FamilySettingsRow {
                        title: qsTr("Center does")
                        FamilyClaySegments {
                            objectName: "centerDoes"
                            accent: root.violet
                            options: vm.centerOptions
                            selection: vm.centerSelection
                            onSelectionEdited: (value) => vm.chooseCenter(value)
                        }
                    }
                    FamilySettingsRow {
                        title: qsTr("Sound volume")
                        FamilyClaySegments {
                            objectName: "soundVolume"
                            accent: root.violet
                            options: [{ title: qsTr("Low"), value: 0.35 }, { title: qsTr("Medium"), value: 0.65 },
                                      { title: qsTr("High"), value: 1.0 }]
                            selection: vm.soundVolume
                            onSelectionEdited: (value) => vm.chooseSoundVolume(value)
                        }
                    }
                    SettingsSwitch {
                        objectName: "soundSwitch"
                        text: qsTr("Sound")
                        isOn: vm.soundOn
                        onIsOnEdited: (on) => vm.chooseSound(on)
                    }
                }

                SettingsSection {
                    objectName: "generalSection"
                    title: qsTr("General")
                    Layout.fillWidth: true

                    SettingsSwitch {
                        objectName: "loginSwitch"
                        text: qsTr("Open at login")
                        enabled: !root.settings.loginItem.busy && root.settings.loginItem.hasStatus
                        opacity: enabled ? 1 : 0.5
                        isOn: root.settings.loginItem.enabled
                        onIsOnEdited: (on) => vm.chooseOpenAtLogin(on)
                    }
                    SettingsSwitch {
                        objectName: "taskbarSwitch"
                        text: qsTr("Show in taskbar")
                        isOn: root.settings.showInDock
                        onIsOnEdited: (on) => root.settings.showInDock = on
                    }
                    FamilySettingsRow {
                        title: qsTr("Keep recordings")
                        FamilyClaySegments {
                            objectName: "keepRecordings"
                            accent: root.violet
                            hoverEnabled: true
                            ToolTip.visible: hovered
                            ToolTip.delay: 600
                            ToolTip.text: qsTr("Keep saved audio for this long. Your written notes remain in History.")
                            options: [{ title: qsTr("7 days"), value: 7 }, { title: qsTr("30 days"), value: 30 },
                                      { title: qsTr("Forever"), value: 0 }]
                            selection: root.settings.retainAudioDays
                            onSelectionEdited: (value) => root.settings.retainAudioDays = value
                        }
                    }
                }

                Text {
                    objectName: "legacyNote"
                    visible: root.legacySnaprillRunning
                    Layout.fillWidth: true
                    text: qsTr("Open the matching Snaprill build to restore the shared wheel.")
                    wrapMode: Text.Wrap
                    font.pixelSize: 12
                    color: ClayColor.clayMuted
                }

                Item { implicitHeight: 4 }
            }
        }

        // Outside the scrolled choices: a change that could not be saved is said where it
        // is seen, whichever choice the user just made.
        Text {
            objectName: "settingsStatus"
            Layout.fillWidth: true
            Layout.leftMargin: 20
            Layout.rightMargin: 20
            Layout.topMargin: 10
            Layout.bottomMargin: root.historyAvailable ? 0 : 16
            visible: text.length > 0
            text: root.settings.settingsStatus
            wrapMode: Text.Wrap
            maximumLineCount: 3
            elide: Text.ElideRight
            font.pixelSize: 11
            color: Qt.rgba(0.64, 0.26, 0.21, 1)
        }

        FamilyClayButtonStyle {
            objectName: "historyButton"
            visible: root.historyAvailable
            Layout.fillWidth: true
            Layout.margins: 20
            text: qsTr("History")
            onClicked: root.historyRequested()
        }
    }

    // The alert of a failed open-at-login change: its title, the desktop's reason and "OK".
    T.Dialog {
        id: loginAlert
        objectName: "loginAlert"
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: Math.min(340, root.width - 40)
        modal: true
        padding: 20
        topPadding: 6
        title: qsTr("Open at login")
        onClosed: vm.clearLoginError()
        implicitHeight: implicitHeaderHeight + implicitContentHeight + implicitFooterHeight + topPadding + bottomPadding

        T.Overlay.modal: Rectangle { color: Qt.rgba(0.24, 0.22, 0.2, 0.25) }
        background: Item {
            ClaySurface {
                anchors.fill: parent
                anchors.margins: -bleed
                radius: 14
                fillColor: Qt.rgba(242 / 255, 238 / 255, 232 / 255, 1)
                borderWidth: 1
                borderColor: Qt.rgba(1, 1, 1, 0.7)
                dropShadows: [{ color: Qt.rgba(0, 0, 0, 0.22), radius: 12, x: 0, y: 6 }]
            }
        }
        header: Text {
            topPadding: 18
            leftPadding: 20
            rightPadding: 20
            text: loginAlert.title
            font.pixelSize: 14
            font.weight: Font.DemiBold
            color: ClayColor.quillvoxInk
        }
        contentItem: Text {
            text: vm.loginError
            wrapMode: Text.Wrap
            font.pixelSize: 13
            color: ClayColor.quillvoxInk
        }
        footer: Item {
            implicitHeight: okButton.implicitHeight + 20
            FamilyClayButtonStyle {
                id: okButton
                objectName: "loginAlertOK"
                anchors.right: parent.right
                anchors.rightMargin: 20
                anchors.top: parent.top
                text: qsTr("OK")
                onClicked: loginAlert.accept()
            }
        }
    }
    Connections {
        target: vm
        function onLoginErrorChanged() {
            if (vm.loginError !== "")
                loginAlert.open()
        }
    }
}
