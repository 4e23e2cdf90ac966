import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tovren.Family
import Stashwell.UI

// The settings window: a fixed header with the mark, the name and the version, and below it a
// scrolling column with the access card, the Clipboard, Wheel, Experimental and General cards
// and the footer with "Clear history". Every value is the model's, read through the root; every
// change and button goes back through the root.
Rectangle {
    id: view

    // The window's root (SettingsRoot): `model`, `version` and the edit and action calls.
    required property QtObject root
    readonly property QtObject model: root.model
    readonly property var keepHistoryOptions: [
        { title: "1 day", value: 1 }, { title: "7 days", value: 7 }, { title: "30 days", value: 30 }
    ]

    readonly property alias scroller: scroller
    readonly property alias accessButton: accessButton
    readonly property alias accessLabel: accessLabel
    readonly property alias accessDot: accessDot
    readonly property alias captureSwitch: captureSwitch
    readonly property alias shortcutButton: shortcutButton
    readonly property alias keepHistory: keepHistory
    readonly property alias wheelButton: wheelButton
    readonly property alias reactionsSwitch: reactionsSwitch
    readonly property alias reactionSetupRow: reactionSetupRow
    readonly property alias gifConnectionButton: gifConnectionButton
    readonly property alias loginSwitch: loginSwitch
    readonly property alias clearButton: clearButton
    readonly property alias settingsStatus: settingsStatus

    implicitWidth: 480
    implicitHeight: 720
    color: Qt.rgba(233 / 255, 228 / 255, 221 / 255, 1)
    palette.windowText: ClipClay.ink
    palette.buttonText: ClipClay.ink

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            Layout.margins: 20
            spacing: 12
            ClipMark { size: 44 }
            Text {
                text: "Stashwell"
                font.pixelSize: 20
                font.weight: Font.DemiBold
                color: ClipClay.ink
            }
            Item { Layout.fillWidth: true }
            Text {
                objectName: "version"
                text: view.root.version
                font.family: "monospace"
                font.pixelSize: 11
                color: ClipClay.secondary
            }
        }

        // The cards and the footer scroll under the fixed header: with reactions on they are
        // taller than the window. The column's own height is the content's, so the wheel and the
        // scroll bar reach the footer.
        Flickable {
            id: scroller
            Layout.fillWidth: true
            Layout.fillHeight: true
            contentWidth: width
            contentHeight: cards.implicitHeight
            boundsBehavior: Flickable.StopAtBounds
            flickableDirection: Flickable.VerticalFlick
            clip: true
            ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }

            ColumnLayout {
                id: cards
                width: scroller.width
                spacing: 16

                Item { Layout.fillWidth: true; implicitHeight: 4 }

                // Accessibility access
                Rectangle {
                    Layout.fillWidth: true
                    Layout.leftMargin: 20
                    Layout.rightMargin: 20
                    implicitHeight: accessRow.implicitHeight + 24
                    radius: 12
                    color: ClipClay.well
                    RowLayout {
                        id: accessRow
                        anchors.fill: parent
                        anchors.margins: 12
                        spacing: 9
                        Rectangle {
                            id: accessDot
                            width: 7
                            height: 7
                            radius: 3.5
                            color: view.model.accessReady ? ClipClay.accent : "#FF9500"
                            Accessible.ignored: true
                        }
                        Text {
                            id: accessLabel
                            text: view.model.accessReady ? "Ready" : "Needs access"
                            font.pixelSize: 13
                            font.weight: Font.DemiBold
                            color: ClipClay.ink
                        }
                        Item { Layout.fillWidth: true; implicitHeight: accessButton.implicitHeight }
                        ClipClayButtonStyle {
                            id: accessButton
                            visible: !view.model.accessReady
                            text: "Open Settings"
                            onClicked: view.root.openAccess()
                        }
                    }
                }

                ClipSettingsCard {
                    title: "Clipboard"
                    Layout.fillWidth: true
                    Layout.leftMargin: 20
                    Layout.rightMargin: 20

                    FamilyClayToggleStyle {
                        id: captureSwitch
                        Layout.fillWidth: true
                        Layout.minimumHeight: 48
                        text: "Keep recent copies"
                        font.pixelSize: 14 // 13.5: pixel sizes are whole
                        accent: ClipClay.accent
                        isOn: view.model.captureEnabled
                        onIsOnEdited: (isOn) => view.root.editCaptureEnabled(isOn)
                    }
                    RowLayout {
                        Layout.fillWidth: true
                        Layout.minimumHeight: 48
                        Text { text: "Shortcut"; font.pixelSize: 14; color: ClipClay.ink }
                        Item { Layout.fillWidth: true }
                        ClipClayButtonStyle {
                            id: shortcutButton
                            text: view.model.shortcutLabel.length > 0 ? view.model.shortcutLabel : "Record shortcut"
                            onClicked: view.root.recordShortcut()
                        }
                    }
                    RowLayout {
                        Layout.fillWidth: true
                        Layout.minimumHeight: 48
                        Text { text: "Keep history"; font.pixelSize: 14; color: ClipClay.ink }
                        Item { Layout.fillWidth: true }
                        FamilyClaySegments {
                            id: keepHistory
                            accent: ClipClay.accent
                            options: view.keepHistoryOptions
                            selection: view.model.retentionDays
                            onSelectionEdited: (value) => view.root.editRetentionDays(value)
                        }
                    }
                }

                ClipSettingsCard {
                    title: "Wheel"
                    Layout.fillWidth: true
                    Layout.leftMargin: 20
                    Layout.rightMargin: 20

                    RowLayout {
                        Layout.fillWidth: true
                        Layout.topMargin: 10
                        Layout.bottomMargin: 10
                        ColumnLayout {
                            spacing: 4
                            Text { text: "Shared with Tovren apps"; font.pixelSize: 14; color: ClipClay.ink }
                            Text {
                                text: "Timing and size apply to all three apps"
                                font.pixelSize: 11
                                color: ClipClay.secondary
                            }
                        }
                        Item { Layout.fillWidth: true }
                        ClipClayButtonStyle {
                            id: wheelButton
                            text: "Wheel settings"
                            onClicked: view.root.openWheelSettings()
                        }
                    }
                }

                ClipSettingsCard {
                    title: "Experimental"
                    Layout.fillWidth: true
                    Layout.leftMargin: 20
                    Layout.rightMargin: 20

                    FamilyClayToggleStyle {
                        id: reactionsSwitch
                        Layout.fillWidth: true
                        Layout.minimumHeight: 48
                        text: "Reactions on the wheel"
                        font.pixelSize: 14
                        accent: ClipClay.accent
                        isOn: view.model.reactionsEnabled
                        onIsOnEdited: (isOn) => view.root.editReactionsEnabled(isOn)
                    }
                    RowLayout {
                        id: reactionSetupRow
                        Layout.fillWidth: true
                        Layout.bottomMargin: 8
                        visible: view.model.reactionsEnabled && view.root.canSetUpReactions
                        Text {
                            text: "Emoji and GIFs on the left petal"
                            font.pixelSize: 11
                            color: ClipClay.secondary
                        }
                        Item { Layout.fillWidth: true }
                        ClipClayButtonStyle {
                            id: gifConnectionButton
                            text: "GIF connection"
                            onClicked: view.root.setUpReactions()
                        }
                    }
                }

                ClipSettingsCard {
                    title: "General"
                    Layout.fillWidth: true
                    Layout.leftMargin: 20
                    Layout.rightMargin: 20

                    FamilyClayToggleStyle {
                        id: loginSwitch
                        Layout.fillWidth: true
                        Layout.minimumHeight: 48
                        text: "Open at login"
                        font.pixelSize: 14
                        accent: ClipClay.accent
                        isOn: view.model.openAtLogin
                        onIsOnEdited: (isOn) => view.root.editOpenAtLogin(isOn)
                    }
                }

                RowLayout {
                    Layout.fillWidth: true
                    Layout.leftMargin: 20
                    Layout.rightMargin: 20
                    Layout.bottomMargin: 20
                    Text {
                        text: "Saved clips stay until you remove them."
                        font.pixelSize: 11
                        color: ClipClay.secondary
                    }
                    Item { Layout.fillWidth: true }
                    ClipClayButtonStyle {
                        id: clearButton
                        text: "Clear history"
                        palette.buttonText: Qt.rgba(0.64, 0.26, 0.21, 1)
                        onClicked: view.root.clearHistory()
                    }
                }
            }
        }

        // Outside the scrolled choices: a change that could not be saved is said where it
        // is seen, whichever choice the user just made.
        Text {
            id: settingsStatus
            objectName: "settingsStatus"
            Layout.fillWidth: true
            Layout.leftMargin: 20
            Layout.rightMargin: 20
            Layout.topMargin: 10
            Layout.bottomMargin: 16
            visible: text.length > 0
            // A folder path can be long: wrapped, at most three lines.
            text: view.model.settingsStatus
            wrapMode: Text.WrapAnywhere
            maximumLineCount: 3
            elide: Text.ElideRight
            font.pixelSize: 11
            color: Qt.rgba(0.64, 0.26, 0.21, 1)
        }
    }
}
