import QtQuick
import QtQuick.Window
import Tovren.Family
import Quillvox.Design
import Quillvox.Overlays

// The level wave of the recording pill: the two strands rise quickly with the voice and fall
// slowly, at most sixty frames a second, and stand still only when nothing records. Under Reduce
// Motion the strands keep their place but still follow the level.
Item {
    id: root

    property real level: 0
    property bool active: true
    readonly property alias driver: driver

    Accessible.ignored: true

    RecorderWaveDriver {
        id: driver
        level: root.level
        // Nothing to draw while the pill's window is hidden (the user hid the overlays).
        running: root.active && root.visible && root.Window.visibility !== Window.Hidden
        reduceMotion: ClayEnvironment.reduceMotion
    }

    ApprovedIdleWave {
        anchors.fill: parent
        amplitude: driver.amplitude
        phase: driver.phase
        active: true
        ink: Qt.rgba(232 / 255, 139 / 255, 96 / 255, 1)
        inkOpacity: 1
    }
}
