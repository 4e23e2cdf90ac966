import QtQuick
import QtQuick.Layouts
import Tovren.Family
import Stashwell.UI

// The shared wheel window: the ring's timing, the wheel's size, its sound and volume, all kept
// in the family's shared suite, so the other programs follow.
Rectangle {
    id: view

    // The window's root (WheelSettings): the five values and their edit calls.
    required property QtObject root

    readonly property alias delaySlider: delaySlider
    readonly property alias fillSlider: fillSlider
    readonly property alias sizeSegments: sizeSegments
    readonly property alias soundSwitch: soundSwitch
    readonly property alias volumeSegments: volumeSegments

    implicitWidth: 430
    implicitHeight: column.implicitHeight + 2 * column.y
    color: ClipClay.surface
    palette.windowText: ClipClay.ink

    // The window is 430 × 360. The family's sliders here carry their value and a tall clay track,
    // so the rows stand closer and the margin above and below is smaller than the layout was
    // drawn with, and everything fits without the window growing.
    ColumnLayout {
        id: column
        x: 24
        y: 16
        width: 430 - 48
        spacing: 8

        Text {
            text: "Shared wheel"
            font.pixelSize: 20
            font.weight: Font.DemiBold
            color: ClipClay.ink
        }
        FamilyClaySlider {
            id: delaySlider
            Layout.fillWidth: true
            title: "Ring appears after"
            range: [0.1, 0.4]
            milliseconds: true
            accent: ClipClay.alpha(ClipClay.accent, 0.65)
            value: view.root.delay
            onValueEdited: (value) => view.root.editDelay(value)
        }
        FamilyClaySlider {
            id: fillSlider
            Layout.fillWidth: true
            title: "Ring fills in"
            range: [0.2, 0.8]
            milliseconds: true
            accent: ClipClay.accent
            value: view.root.fill
            onValueEdited: (value) => view.root.editFill(value)
        }
        RowLayout {
            Layout.fillWidth: true
            Text { text: "Wheel size"; font.pixelSize: 14; color: ClipClay.ink }
            Item { Layout.fillWidth: true }
            FamilyClaySegments {
                id: sizeSegments
                accent: ClipClay.accent
                options: [{ title: "S", value: 170 }, { title: "M", value: 210 }, { title: "L", value: 270 }]
                selection: view.root.size
                onSelectionEdited: (value) => view.root.editSize(value)
            }
        }
        FamilyClayToggleStyle {
            id: soundSwitch
            Layout.fillWidth: true
            text: "Sound"
            font.pixelSize: 14
            accent: ClipClay.accent
            isOn: view.root.soundOn
            onIsOnEdited: (isOn) => view.root.editSoundOn(isOn)
        }
        RowLayout {
            Layout.fillWidth: true
            Text { text: "Sound volume"; font.pixelSize: 14; color: ClipClay.ink }
            Item { Layout.fillWidth: true }
            FamilyClaySegments {
                id: volumeSegments
                accent: ClipClay.accent
                options: [{ title: "Low", value: 0.35 }, { title: "Medium", value: 0.65 }, { title: "High", value: 1.0 }]
                selection: view.root.soundVolume
                onSelectionEdited: (value) => view.root.editSoundVolume(value)
            }
        }
        Text {
            text: "Applies to the Tovren family."
            font.pixelSize: 12
            color: ClipClay.secondary
        }
    }
}
