import QtQuick
import Tovren.Family
import Quillvox.Design
import Quillvox.Overlays

// The recorder pill and, while a recording runs, its transcript bubble with the live words and
// the elapsed time and the Cancel and Finish buttons beside the pill. The panel's frame decides
// which: 104 × 50 holds the pill alone; 257 × 180 holds the whole recorder, opening up or down.
// A click on the pill starts or finishes a dictation, a drag on the pill or the bubble moves the
// recorder, and the pill's context menu hides it.
Item {
    id: root

    required property FlowStudioRecorderModel recorder

    readonly property bool reduceMotion: ClayEnvironment.reduceMotion
    // Without a compositing manager nothing on screen can be see-through or fade: the looks draw
    // opaque and changes jump.
    readonly property bool compositing: ClayEnvironment.compositing
    readonly property bool animated: !reduceMotion && compositing
    readonly property bool expandedFrame: height > 60
    readonly property real pillY: RecorderValues.pillY(height, recorder.opensUp)
    readonly property bool active: recorder.active
    readonly property bool hovered: pillInteraction.hovered

    readonly property alias pill: pill
    readonly property alias pillInteraction: pillInteraction
    readonly property alias bubble: bubble
    readonly property alias words: liveWords
    readonly property alias elapsed: elapsedText
    readonly property alias cancelButton: cancelButton
    readonly property alias finishButton: finishButton
    readonly property alias levelWave: levelWave
    readonly property alias idleWave: idleWave
    readonly property alias glass: glass
    readonly property alias sheen: sheenLoader

    // The words and the time as drawn. While the level wave runs they change only with its
    // frames, so that a new word or second never costs a frame of its own.
    property string wordsShown
    property string elapsedShown
    readonly property bool paced: levelWave.driver.running
    function showLive() {
        wordsShown = recorder.words
        elapsedShown = recorder.elapsedText
    }
    onPacedChanged: showLive()
    Component.onCompleted: showLive()
    Connections {
        target: root.recorder
        function onWordsChanged() { if (!root.paced) root.showLive() }
        function onElapsedTextChanged() { if (!root.paced) root.showLive() }
    }
    Connections {
        target: levelWave.driver
        function onFrameChanged() { root.showLive() }
    }

    // What is drawn, in the panel's coordinates: the window keeps to these shapes when no
    // compositing manager can show the space around them as clear.
    readonly property var shapes: {
        const list = [{ x: pill.x, y: pill.y, width: pill.width, height: pill.height, radius: pill.height / 2 }]
        if (bubble.visible && bubble.progress > 0) {
            // The bubble as it stands on its hinge: the bounds of its turned corners (reading the
            // angle keeps this following the swing).
            const turned = hingeRotation.angle !== 0
                ? [[0, 0], [bubble.width, 0], [0, bubble.height], [bubble.width, bubble.height]]
                    .map(c => bubble.mapToItem(root, c[0], c[1]))
                : [Qt.point(bubble.x, bubble.y), Qt.point(bubble.x + bubble.width, bubble.y + bubble.height)]
            const left = Math.min(...turned.map(p => p.x)), right = Math.max(...turned.map(p => p.x))
            const top = Math.min(...turned.map(p => p.y)), bottom = Math.max(...turned.map(p => p.y))
            list.push({ x: left, y: top, width: right - left, height: bottom - top,
                        radius: Math.min(17, (bottom - top) / 2) })
            for (const button of [cancelButton, finishButton]) {
                const p = button.mapToItem(root, 0, 0)
                list.push({ x: p.x, y: p.y, width: button.width, height: button.height, radius: button.width / 2 })
            }
        }
        return list
    }

    // ---- the transcript bubble ----
    Item {
        id: bubble

        // 0 closed, 1 open; moved only by swing() (a binding would cut its animation short).
        property real progress: 0
        Component.onCompleted: progress = root.recorder.expanded ? 1 : 0
        property bool opening: true
        property bool cancelling: false

        visible: root.expandedFrame
        width: 225
        height: 84
        x: (root.width - width) / 2
        y: RecorderValues.bubbleY(root.height, root.recorder.opensUp) - height / 2
        enabled: root.active
        opacity: RecorderValues.hingeOpacity(progress, opening, cancelling)
        transform: Rotation {
            id: hingeRotation
            origin.x: bubble.width / 2
            origin.y: root.recorder.opensUp ? bubble.height : 0
            axis { x: 1; y: 0; z: 0 }
            angle: RecorderValues.hingeAngle(bubble.progress, root.recorder.opensUp, bubble.opening, bubble.cancelling)
        }

        function swing(open) {
            hinge.stop()
            // The transition's kind is read as it starts: opening, closing, or cancelling.
            opening = root.recorder.opening()
            cancelling = root.recorder.cancelling()
            const target = open ? 1 : 0
            if (!root.animated) {
                progress = target
                return
            }
            hinge.to = target
            if (opening) {
                hinge.duration = 320
                hinge.easing.bezierCurve = [0.2, 0.75, 0.25, 1, 1, 1]
            } else {
                hinge.duration = Math.max(0, root.recorder.closingDuration() * 1000)
                hinge.easing.bezierCurve = [0.4, 0, 0.6, 1, 1, 1]
            }
            hinge.start()
        }

        NumberAnimation {
            id: hinge
            target: bubble
            property: "progress"
            easing.type: Easing.Bezier
        }

        Connections {
            target: root.recorder
            function onExpandedChanged() { bubble.swing(root.recorder.expanded) }
        }

        ClaySurface {
            anchors.fill: parent
            anchors.margins: -bleed
            shape: ClaySurface.RoundedRect
            radius: 17
            dropShadows: [{ color: Qt.rgba(0, 0, 0, 0.13), radius: 12, x: 0, y: 8 }]
        }

        ApprovedPanelGlass {
            anchors.fill: parent
            radius: 17
            solid: !root.compositing
        }

        Rectangle {
            anchors.fill: parent
            radius: 17
            color: "transparent"
            border.color: Qt.rgba(1, 1, 1, 0.25)
            border.width: 1
        }

        // The last lines of the words heard, in a 197 × 54 block at the top left.
        Item {
            x: 14
            y: 10
            width: 197
            height: 54
            clip: true
            RecorderLiveWords {
                id: liveWords
                width: 197
                height: implicitHeight
                text: root.wordsShown
                fontSize: 12
                lineMode: root.recorder.lineMode
                ink: Qt.rgba(246 / 255, 244 / 255, 237 / 255, 0.9)
                studyStyle: true
                opacity: root.recorder.wordsHidden ? 0 : 1
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }

        Text {
            id: elapsedText
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.rightMargin: 8 + 5
            anchors.bottomMargin: 8 + 1
            text: root.elapsedShown
            font.pixelSize: 9 // 8.5: pixel sizes are whole
            color: Qt.rgba(246 / 255, 244 / 255, 237 / 255, 0.48)
        }

        IdleRecorderInteraction {
            anchors.fill: parent
            label: "Move recorder"
            cursorKind: "hand"
            onDragged: (width, height, ended) => root.recorder.drag(width, height, ended)
        }
    }

    // ---- Cancel and Finish ----
    Row {
        id: buttons
        visible: root.expandedFrame
        spacing: 104
        x: (root.width - width) / 2
        y: root.pillY - height / 2
        enabled: root.active
        opacity: root.recorder.expanded ? 1 : 0
        Behavior on opacity {
            enabled: root.animated
            NumberAnimation { duration: 100; easing.type: Easing.OutQuad }
        }

        RecorderRoundAction {
            id: cancelButton
            symbol: "xmark"
            label: "Cancel dictation"
            primary: false
            isLive: root.active
            tooltipAbove: root.recorder.opensUp
            onAction: root.recorder.cancel()
        }
        RecorderRoundAction {
            id: finishButton
            symbol: "checkmark"
            label: "Finish dictation"
            primary: true
            isLive: root.active
            tooltipAbove: root.recorder.opensUp
            enabled: !root.recorder.arming
            onAction: root.recorder.stop()
        }
    }

    // ---- the pill ----
    Item {
        id: pill
        width: 76
        height: 22.4
        x: (root.width - width) / 2
        y: root.pillY - height / 2
        scale: root.hovered && !root.reduceMotion ? 1.02 : 1
        Behavior on scale {
            NumberAnimation { duration: 100; easing.type: Easing.OutQuad }
        }

        // The soft white glow under the pointer.
        ClaySurface {
            anchors.fill: parent
            anchors.margins: -bleed
            shape: ClaySurface.Capsule
            dropShadows: [{ color: Qt.rgba(1, 1, 1, 0.12), radius: 5, x: 0, y: 0 }]
            opacity: root.hovered ? 1 : 0
            Behavior on opacity {
                enabled: root.compositing
                NumberAnimation { duration: 100; easing.type: Easing.OutQuad }
            }
        }

        ApprovedPillGlass {
            id: glass
            x: -bleed
            y: -bleed
            width: parent.width + 2 * bleed
            height: parent.height + 2 * bleed
            active: root.active
            hovered: root.hovered
            opaque: ClayEnvironment.reduceTransparency || !root.compositing
        }

        RecorderStudyWave {
            id: levelWave
            visible: root.active
            active: root.active
            anchors.centerIn: parent
            width: 60
            height: 17
            level: root.recorder.audioLevel
        }

        // At rest the wave stands still; the pointer's arrival sets it rolling once.
        ApprovedIdleWave {
            id: idleWave
            visible: !root.active
            anchors.centerIn: parent
            width: 42.24
            height: 13.6
            amplitude: 3.872
            active: false
            ink: Qt.rgba(217 / 255, 100 / 255, 63 / 255, 1)
            inkOpacity: 0.65
            phase: hoverHint.hinting && !root.reduceMotion ? RecorderValues.hoverPhase(hoverHint.t) : 0
            Accessible.ignored: true
        }

        Item {
            id: hoverHint
            // Seconds into the hint that each arrival of the pointer over the idle pill starts.
            property real t: 0
            readonly property bool wanted: root.hovered && !root.active && !root.reduceMotion
            readonly property bool hinting: wanted && hint.running
            onWantedChanged: {
                hint.stop()
                t = 0
                if (wanted)
                    hint.start()
            }
            NumberAnimation {
                id: hint
                target: hoverHint
                property: "t"
                from: 0
                to: 1.2
                duration: 1200
            }
        }

        Loader {
            id: sheenLoader
            anchors.centerIn: parent
            active: root.hovered && !root.active && !root.reduceMotion
            sourceComponent: PillSheen {}
        }

        IdleRecorderInteraction {
            id: pillInteraction
            anchors.fill: parent
            label: root.recorder.label
            toolTip: root.recorder.tooltip
            cursorKind: "hand"
            hideEnabled: true
            onClicked: root.recorder.click()
            onDragged: (width, height, ended) => root.recorder.drag(width, height, ended)
            onHideRequested: root.recorder.hide()
        }
    }
}
