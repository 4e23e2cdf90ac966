import QtQuick
import QtQuick.Controls
import QtQuick.Templates as T
import Tovren.Family

// Shows a recorded shortcut as key caps, or a placeholder, and reports presses (`clicked`).
// The caller owns the recording: it starts or stops its key capture on a press, says so through
// `capturing`, and stores the new `shortcut` ({modifiers, displayKey}, or null for none).
T.AbstractButton {
    id: root

    property var shortcut: null
    property bool capturing: false
    readonly property var keys: ClayValues.shortcutCaps(shortcut)
    readonly property bool showsPlaceholder: capturing || keys.length === 0
    readonly property string placeholderText: capturing ? qsTr("Type shortcut") : qsTr("Record shortcut")
    readonly property string toolTipText: capturing ? qsTr("Escape cancels") : qsTr("Click to change shortcut")
    readonly property alias caps: capRepeater

    padding: 0
    hoverEnabled: true
    focusPolicy: Qt.StrongFocus
    implicitWidth: implicitContentWidth
    implicitHeight: implicitContentHeight

    // A tooltip of its own: the shared one keeps the text it had when the hover began, and a
    // click starts recording before it opens.
    ToolTip {
        visible: root.hovered
        delay: 600
        text: root.toolTipText
    }
    Accessible.name: showsPlaceholder ? placeholderText : keys.join(" ")
    Accessible.description: toolTipText

    // The button never comes on screen holding keyboard focus.
    function dropFocus() { root.focus = false }
    Component.onCompleted: Qt.callLater(dropFocus)
    onVisibleChanged: if (visible) Qt.callLater(dropFocus)

    contentItem: Item {
        implicitWidth: root.showsPlaceholder ? placeholder.width : capRow.implicitWidth
        implicitHeight: root.showsPlaceholder ? placeholder.height : capRow.implicitHeight

        Item {
            id: placeholder
            visible: root.showsPlaceholder
            width: placeholderRow.implicitWidth + 24
            height: 30
            anchors.centerIn: parent

            ClaySurface {
                anchors.fill: parent
                anchors.margins: -bleed
                radius: 10
                fillColor: Qt.rgba(236 / 255, 231 / 255, 224 / 255, 1)
                dropShadows: [
                    { color: Qt.rgba(0, 0, 0, 0.14), radius: 3, x: 3, y: 3 },
                    { color: Qt.rgba(1, 1, 1, 0.9), radius: 3, x: -2, y: -2 }
                ]
            }
            Row {
                id: placeholderRow
                anchors.centerIn: parent
                spacing: 5
                Image {
                    anchors.verticalCenter: parent.verticalCenter
                    source: "icons/keyboard.svg"
                    sourceSize: Qt.size(15, 15)
                    Accessible.ignored: true
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: root.placeholderText
                    font.pixelSize: 13 // 12.5: pixel sizes are whole
                    font.weight: Font.DemiBold
                    color: root.palette.buttonText
                    Accessible.ignored: true
                }
            }
        }

        Row {
            id: capRow
            visible: !root.showsPlaceholder
            anchors.centerIn: parent
            spacing: 5

            Repeater {
                id: capRepeater
                model: root.showsPlaceholder ? [] : root.keys

                Item {
                    id: cap
                    required property string modelData
                    width: Math.max(capText.implicitWidth, 28) + 16
                    height: 26

                    ClaySurface {
                        anchors.fill: parent
                        anchors.margins: -bleed
                        radius: 7
                        fillStops: [Qt.rgba(244 / 255, 240 / 255, 234 / 255, 1), Qt.rgba(228 / 255, 222 / 255, 214 / 255, 1)]
                        dropShadows: [
                            { color: Qt.rgba(207 / 255, 199 / 255, 188 / 255, 1), radius: 0, x: 2, y: 3 },
                            { color: Qt.rgba(0, 0, 0, 0.16), radius: 3, x: 2, y: 3 },
                            { color: Qt.rgba(1, 1, 1, 0.9), radius: 1, x: -1, y: -1 }
                        ]
                    }
                    Text {
                        id: capText
                        anchors.centerIn: parent
                        text: cap.modelData
                        font.pixelSize: 12
                        font.weight: Font.DemiBold
                        color: root.palette.buttonText
                        Accessible.ignored: true
                    }
                }
            }
        }
    }
}
