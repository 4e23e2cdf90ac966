import QtQuick
import QtQuick.Controls
import QtQuick.Shapes
import Tovren.Family
import Quillvox.Design
import Quillvox.Overlays

// The receipt beside the pill: a dark capsule that says how the last dictation ended ("Pasted",
// "Copied", "Saved — couldn’t paste" …), with "View note" when a kept recording can be opened and
// a dismiss button for failures; a small spinner while a dictation is being finished (on a disc
// of the capsule's colour without a compositing manager); nothing otherwise. It fades out when
// the program's model says so, and holds while the pointer rests on it or its button has the focus.
Item {
    id: root

    required property FlowResultModel receipt

    readonly property bool reduceMotion: ClayEnvironment.reduceMotion
    readonly property bool compositing: ClayEnvironment.compositing
    readonly property bool showsReceipt: receipt.hasReceipt
    readonly property bool showsSpinner: !receipt.hasReceipt && receipt.finishing
    readonly property alias capsule: capsule
    readonly property alias label: label
    readonly property alias viewNote: viewNote
    readonly property alias dismiss: dismiss
    readonly property alias spinner: spinner

    // A fading receipt is gone at once without a compositing manager: its capsule leaves the
    // window's shape as it turns clear, instead of showing what is behind it (black) until it ends.
    readonly property var shapes: showsReceipt && !receipt.fading
        ? [{ x: capsule.x, y: capsule.y, width: capsule.width, height: capsule.height, radius: capsule.height / 2 }]
        : showsSpinner ? [{ x: spinner.x, y: spinner.y, width: spinner.width, height: spinner.height, radius: spinner.width / 2 }]
        : []

    Item {
        id: capsule

        readonly property real leading: 8
        readonly property real trailing: root.receipt.failure ? 6 : 11

        visible: root.showsReceipt
        width: row.width + leading + trailing
        height: row.height + 10
        x: (root.width - width) / 2
        y: (root.height - height) / 2
        opacity: root.receipt.fading ? 0 : 1
        Behavior on opacity {
            enabled: !root.reduceMotion && root.compositing
            NumberAnimation { duration: 180; easing.type: Easing.OutQuad }
        }
        Accessible.role: Accessible.StaticText
        Accessible.name: root.receipt.text

        HoverHandler {
            onHoveredChanged: root.receipt.setHovered(hovered)
        }

        ClaySurface {
            anchors.fill: parent
            anchors.margins: -bleed
            shape: ClaySurface.Capsule
            fillColor: Qt.rgba(48 / 255, 55 / 255, 53 / 255, root.compositing ? 0.79 : 1)
            borderWidth: 0.5
            borderColor: Qt.rgba(1, 1, 1, 0.125)
            dropShadows: [{ color: Qt.rgba(0, 0, 0, 0.05), radius: 3, x: 0, y: 1 }]
        }

        Row {
            id: row
            x: capsule.leading
            y: 5
            spacing: 6

            // The outcome's mark: a page for a failure, a check mark otherwise.
            Item {
                width: 12
                height: 12
                anchors.verticalCenter: parent.verticalCenter
                Accessible.ignored: true
                Shape {
                    anchors.fill: parent
                    visible: root.receipt.failure
                    ShapePath {
                        strokeColor: Qt.rgba(206 / 255, 173 / 255, 149 / 255, 1)
                        strokeWidth: 1.1
                        fillColor: "transparent"
                        capStyle: ShapePath.RoundCap
                        joinStyle: ShapePath.RoundJoin
                        PathSvg { path: "M 3 1 L 7.5 1 L 10 3.5 L 10 11 L 3 11 Z M 4.8 5.2 L 8.2 5.2 M 4.8 7.2 L 8.2 7.2 M 4.8 9.2 L 7 9.2" }
                    }
                }
                StudyGlyph {
                    anchors.fill: parent
                    visible: !root.receipt.failure
                    symbol: "checkmark"
                    lineWidth: 1.3
                    color: Qt.rgba(206 / 255, 173 / 255, 149 / 255, 1)
                }
            }

            Text {
                id: label
                anchors.verticalCenter: parent.verticalCenter
                // Its own width, up to what the panel leaves beside the mark and the buttons.
                width: Math.min(implicitWidth, Math.max(40, root.width - 16 - 19 - capsule.leading - capsule.trailing
                    - (viewNote.visible ? viewNote.width + 6 : 0) - (dismiss.visible ? dismiss.width + 6 : 0)))
                text: root.receipt.text
                font.pixelSize: root.receipt.failure ? 12 : 10
                color: Qt.rgba(208 / 255, 211 / 255, 205 / 255, 1)
                wrapMode: Text.WordWrap
                maximumLineCount: 2
                elide: Text.ElideRight
            }

            Text {
                id: viewNote
                visible: root.receipt.hasNote
                anchors.verticalCenter: parent.verticalCenter
                text: qsTr("View note")
                font.pixelSize: 12
                font.weight: Font.DemiBold
                color: Qt.rgba(208 / 255, 211 / 255, 205 / 255, 1)
                activeFocusOnTab: true
                onActiveFocusChanged: root.receipt.setFocused(activeFocus)
                Accessible.role: Accessible.Button
                Accessible.name: text
                Accessible.onPressAction: root.receipt.openThoughts()
                Keys.onSpacePressed: root.receipt.openThoughts()
                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: root.receipt.openThoughts()
                }
            }

            Item {
                id: dismiss
                visible: root.receipt.failure
                width: 24
                height: 28
                anchors.verticalCenter: parent.verticalCenter
                Accessible.role: Accessible.Button
                Accessible.name: qsTr("Dismiss")
                Accessible.onPressAction: root.receipt.dismiss()
                StudyGlyph {
                    anchors.centerIn: parent
                    width: 12
                    height: 12
                    symbol: "xmark"
                    lineWidth: 1.3
                    color: Qt.rgba(208 / 255, 211 / 255, 205 / 255, 1)
                }
                MouseArea {
                    id: dismissMouse
                    anchors.fill: parent
                    hoverEnabled: true
                    cursorShape: Qt.PointingHandCursor
                    onClicked: root.receipt.dismiss()
                }
                ToolTip.visible: dismissMouse.containsMouse
                ToolTip.delay: 700
                ToolTip.text: qsTr("Dismiss")
            }
        }
    }

    // A small spinner: eight strokes, brightest at the head, turning once a second.
    Item {
        id: spinner
        readonly property bool running: visible && !root.reduceMotion
        visible: root.showsSpinner
        width: 16
        height: 16
        x: (root.width - width) / 2
        y: (root.height - height) / 2
        Accessible.role: Accessible.ProgressBar
        Accessible.name: qsTr("Finishing dictation")

        // Without a compositing manager the window shows the whole disc it is cut to, and what the
        // strokes leave clear would be black: they turn over the receipt's own opaque colour.
        Rectangle {
            visible: !root.compositing
            anchors.fill: parent
            radius: width / 2
            color: Qt.rgba(48 / 255, 55 / 255, 53 / 255, 1)
        }

        Repeater {
            model: 8
            Rectangle {
                required property int index
                x: (spinner.width - width) / 2
                y: 0
                width: 1.6
                height: 4.5
                radius: 0.8
                color: Qt.rgba(208 / 255, 211 / 255, 205 / 255, 1)
                opacity: 1 - index / 9
                transform: Rotation { origin.x: 0.8; origin.y: spinner.height / 2; angle: -index * 45 }
            }
        }
        NumberAnimation on rotation {
            running: spinner.running
            from: 0
            to: 360
            duration: 1000
            loops: Animation.Infinite
        }
    }
}
