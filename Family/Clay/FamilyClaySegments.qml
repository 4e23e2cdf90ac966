import QtQuick
import QtQuick.Templates as T
import Tovren.Family

// A segmented picker in the clay look: a row of text segments sunk into an inset, the selected
// one raised as a light tile in the accent colour. `options` is a list of {title, value}; the
// choice is the caller's `selection`, asked for through `selectionEdited` on every click (the
// selected segment included). Values compare with ===, so any JavaScript primitive works.
T.Control {
    id: root

    property var selection
    property var options: []
    required property color accent
    // Which segment's value holds keyboard focus, if any.
    property var focusedValue: undefined
    readonly property alias segments: repeater

    signal selectionEdited(var value)

    padding: 3
    implicitWidth: row.implicitWidth + leftPadding + rightPadding
    implicitHeight: Math.max(row.implicitHeight, 0) + topPadding + bottomPadding

    background: FamilyClayInset { radius: 11 }

    contentItem: Row {
        id: row
        spacing: 2

        Repeater {
            id: repeater
            model: root.options

            T.AbstractButton {
                id: segment
                required property var modelData
                required property int index
                readonly property bool selected: root.selection === modelData.value

                text: modelData.title
                focusPolicy: Qt.StrongFocus
                leftPadding: 10
                rightPadding: 10
                topPadding: 6
                bottomPadding: 6
                implicitWidth: implicitContentWidth + leftPadding + rightPadding
                implicitHeight: implicitContentHeight + topPadding + bottomPadding
                anchors.verticalCenter: parent ? parent.verticalCenter : undefined

                Accessible.role: Accessible.Button
                Accessible.name: modelData.title
                Accessible.selectable: true
                Accessible.selected: selected

                onActiveFocusChanged: if (activeFocus) root.focusedValue = modelData.value
                onClicked: root.selectionEdited(modelData.value)

                contentItem: Text {
                    text: segment.text
                    font.pixelSize: 12
                    font.weight: segment.selected ? Font.DemiBold : Font.Normal
                    color: segment.selected ? root.accent : Qt.rgba(0.36, 0.33, 0.29, 1)
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    Accessible.ignored: true
                }

                background: Item {
                    visible: segment.selected
                    ClaySurface {
                        anchors.fill: parent
                        anchors.margins: -bleed
                        radius: 7
                        fillStops: [Qt.rgba(0.97, 0.95, 0.92, 1), Qt.rgba(0.90, 0.87, 0.83, 1)]
                        dropShadows: [
                            { color: Qt.rgba(0.59, 0.52, 0.43, 0.32), radius: 3, x: 2, y: 3 },
                            { color: Qt.rgba(1, 1, 1, 0.9), radius: 2, x: -1, y: -1 }
                        ]
                    }
                }
            }
        }
    }

    // A segment can pick up keyboard focus while the window lays out; once the picker is on
    // screen and that has settled, no segment keeps it.
    function releaseFocus() {
        for (let i = 0; i < repeater.count; ++i) {
            const item = repeater.itemAt(i)
            if (item)
                item.focus = false
        }
        focusedValue = undefined
    }
    Component.onCompleted: Qt.callLater(releaseFocus)
}
