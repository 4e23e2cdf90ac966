import QtQuick
import Tovren.Family
import Quillvox.Overlays

// The one-second sweep of light over the idle pill when the pointer arrives: a slim diagonal
// streak crossing from left to right, brightest in its first half. A new instance sweeps once.
Item {
    id: root

    // Seconds into the sweep; the sweep ends at 1.
    property real t: 0
    readonly property bool finished: t >= 1
    readonly property alias streak: streak

    width: 76
    height: 22.4
    clip: true
    enabled: false

    NumberAnimation on t {
        from: 0
        to: 1
        duration: 1000
        running: true
    }

    ClaySurface {
        id: streak
        shape: ClaySurface.Capsule
        width: 8
        height: 42
        x: (root.width - width) / 2 + RecorderValues.sheenOffset(root.t)
        y: (root.height - height) / 2
        opacity: RecorderValues.sheenOpacity(root.t)
        fillStart: Qt.point(0, 0)
        fillEnd: Qt.point(1, 1)
        fillStops: [Qt.rgba(1, 1, 1, 0), Qt.rgba(1, 1, 1, 0.14), Qt.rgba(1, 1, 1, 0)]
    }
}
