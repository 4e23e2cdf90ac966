import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtQuick.Templates as T
import Tovren.Family
import Snaprill.Views

// The screenshot program's settings: whether capture has the access it needs, the capture
// shortcut and folder saving, the wheel settings shared with the family, and open at login.
// Plain settings are bound to the model; every rule goes through the view model.
T.Control {
    id: root

    required property SettingsViewModel viewModel
    readonly property SnaprillModel app: viewModel.model
    readonly property alias scroller: scroller
    readonly property color accent: Qt.rgba(84 / 255, 104 / 255, 212 / 255, 1)
    readonly property color accent65: Qt.rgba(84 / 255, 104 / 255, 212 / 255, 0.65)
    readonly property color ink: Qt.rgba(63 / 255, 58 / 255, 51 / 255, 1)
    readonly property color muted: Qt.rgba(118 / 255, 108 / 255, 98 / 255, 1)

    implicitWidth: 480
    implicitHeight: 720
    font.pixelSize: 14 // 13.5: pixel sizes are whole
    palette.windowText: ink
    palette.buttonText: ink
    palette.highlight: accent

    SystemPalette { id: system }

    background: Rectangle { color: Qt.rgba(233 / 255, 228 / 255, 221 / 255, 1) }

    contentItem: ColumnLayout {
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            Layout.margins: 20
            spacing: 12
            FamilySymbol {
                objectName: "appIcon"
                implicitWidth: 44
                implicitHeight: 44
                name: "viewfinder"
                weight: 1.8
                color: root.ink
                Accessible.role: Accessible.Graphic
                Accessible.name: qsTr("Snaprill")
            }
            Text {
                text: qsTr("Snaprill")
                font.pixelSize: 20
                font.weight: Font.DemiBold
                color: root.ink
            }
            Item { Layout.fillWidth: true }
            Text {
                objectName: "version"
                text: root.viewModel.versionText
                font.family: "monospace"
                font.pixelSize: 11
                color: root.muted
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
                        spacing: 8
                        Rectangle {
                            objectName: "statusDot"
                            width: 8
                            height: 8
                            radius: 4
                            color: root.viewModel.ready ? "#34C759" : "#FF9500"
                        }
                        Text {
                            objectName: "statusText"
                            text: root.viewModel.statusText
                            font.pixelSize: 13
                            font.weight: Font.DemiBold
                            color: root.ink
                        }
                        Item { Layout.fillWidth: true }
                        Text {
                            objectName: "grantedList"
                            visible: root.viewModel.ready
                            text: qsTr("Screen Recording · Mouse")
                            font.pixelSize: 12 // 11.5: pixel sizes are whole
                            color: root.ink
                        }
                    }
                }

                FamilySettingsSection {
                    objectName: "accessSection"
                    visible: !root.viewModel.ready
                    title: qsTr("Access")
                    Layout.fillWidth: true

                    PermissionRow {
                        objectName: "mouseAccess"
                        title: qsTr("Mouse access")
                        granted: root.app.accessibility
                        onOpenSettings: root.viewModel.openMouseAccess()
                    }
                    PermissionRow {
                        objectName: "screenAccess"
                        title: qsTr("Screen Recording")
                        granted: root.app.screenAccess
                        onOpenSettings: root.viewModel.requestScreenAccess()
                    }
                }

                FamilySettingsSection {
                    objectName: "captureSection"
                    title: qsTr("Capture")
                    Layout.fillWidth: true

                    CaptureShortcutControl {
                        objectName: "shortcutRow"
                        Layout.fillWidth: true
                        app: root.app
                    }
                    FamilySettingsRow {
                        title: qsTr("After capture")
                        FamilyClaySegments {
                            objectName: "afterCapture"
                            accent: root.accent
                            options: [{ title: qsTr("Copy"), value: false }, { title: qsTr("Copy + Save"), value: true }]
                            selection: root.app.saveToFolder
                            onSelectionEdited: (value) => root.viewModel.chooseFolderSaving(value)
                        }
                    }
                    RowLayout {
                        objectName: "saveToRow"
                        visible: root.app.saveToFolder
                        Layout.fillWidth: true
                        Layout.minimumHeight: 48
                        Text {
                            text: qsTr("Save to")
                            color: root.ink
                            font.pixelSize: 14
                        }
                        Item { Layout.fillWidth: true; Layout.minimumWidth: 12 }
                        FamilyClayButtonStyle {
                            id: folderButton
                            objectName: "folderButton"
                            Layout.maximumWidth: 260
                            text: root.viewModel.folderDisplayName
                            onClicked: root.viewModel.chooseFolder()
                            contentItem: RowLayout {
                                spacing: 6
                                FamilySymbol {
                                    implicitWidth: 14
                                    implicitHeight: 14
                                    name: "folder"
                                    weight: 1.3
                                    color: root.ink
                                }
                                Text {
                                    Layout.fillWidth: true
                                    text: folderButton.text
                                    font: folderButton.font
                                    color: root.ink
                                    elide: Text.ElideMiddle
                                    maximumLineCount: 1
                                }
                            }
                        }
                    }
                }

                FamilySettingsSection {
                    objectName: "wheelSection"
                    title: qsTr("Wheel")
                    badgeText: root.viewModel.flowPresent ? qsTr("Shared with Quillvox") : ""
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
                            value: root.app.ringDelay
                            range: [0.1, 0.4]
                            accent: root.accent65
                            milliseconds: true
                            font.pixelSize: 14
                            onValueEdited: (value) => root.app.ringDelay = value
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
                            value: root.app.ringFill
                            range: [0.2, 0.8]
                            accent: root.accent
                            milliseconds: true
                            font.pixelSize: 14
                            onValueEdited: (value) => root.app.ringFill = value
                        }
                    }
                    FamilySettingsRow {
                        title: qsTr("Wheel size")
                        FamilyClaySegments {
                            objectName: "wheelSize"
                            accent: root.accent
                            options: [{ title: "S", value: 170 }, { title: "M", value: 210 }, { title: "L", value: 270 }]
                            selection: root.viewModel.wheelSizeSelection
                            onSelectionEdited: (value) => root.viewModel.chooseWheelSize(value)
                        }
                    }
                    FamilySettingsRow {
                        objectName: "centerRow"
                        visible: root.viewModel.flowPresent
                        title: qsTr("Center does")
                        FamilyClaySegments {
                            objectName: "centerDoes"
                            accent: root.accent
                            options: [{ title: qsTr("Last used"), value: "last" }, { title: qsTr("Voice"), value: "voice" },
                                      { title: qsTr("Shot"), value: "screenshot" }]
                            selection: root.app.centerChoice
                            onSelectionEdited: (value) => root.app.centerChoice = value
                        }
                    }
                    RowLayout {
                        Layout.fillWidth: true
                        Text {
                            text: qsTr("Sound volume")
                            color: root.ink
                            font.pixelSize: 14
                        }
                        Item { Layout.fillWidth: true }
                        FamilyClaySegments {
                            objectName: "soundVolume"
                            accent: system.highlight
                            options: [{ title: qsTr("Low"), value: 0.35 }, { title: qsTr("Medium"), value: 0.65 },
                                      { title: qsTr("High"), value: 1.0 }]
                            selection: root.viewModel.soundVolumeSelection
                            onSelectionEdited: (value) => root.viewModel.chooseSoundVolume(value)
                        }
                    }
                    SnaprillSwitch {
                        objectName: "soundSwitch"
                        text: qsTr("Sound")
                        isOn: root.app.soundEnabled
                        onIsOnEdited: (on) => root.app.soundEnabled = on
                    }
                }

                FamilySettingsSection {
                    objectName: "generalSection"
                    title: qsTr("General")
                    Layout.fillWidth: true

                    SnaprillSwitch {
                        objectName: "loginSwitch"
                        text: qsTr("Open at login")
                        isOn: root.app.login
                        onIsOnEdited: (on) => root.viewModel.chooseOpenAtLogin(on)
                    }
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
            Layout.bottomMargin: 16
            visible: text.length > 0
            text: root.app ? root.app.settingsStatus : ""
            wrapMode: Text.Wrap
            maximumLineCount: 3
            elide: Text.ElideRight
            font.pixelSize: 11
            color: Qt.rgba(0.64, 0.26, 0.21, 1)
        }
    }
}
