import QtQuick
import QtQuick.Shapes
import Tovren.Family
import Quillvox.Design
import Quillvox.Overlays

// The Thoughts panel: a glass card with a header (the title to move the panel by, the search in
// library mode, minimise), the list of recent thoughts or of the whole library beside (or, when
// narrow, above) a reader of the chosen thought, and a footer that switches the two modes. Its
// corners resize the panel. It swings open and shut on its edge toward the pill.
Item {
    id: root

    required property ThoughtsPanelController panel

    readonly property bool reduceMotion: ClayEnvironment.reduceMotion
    readonly property bool compositing: ClayEnvironment.compositing
    readonly property bool library: panel.libraryExpanded
    // The card is narrower than 480 points: the library stacks its list above the reader.
    readonly property bool narrow: width - 20 < 480
    readonly property real margin: 10
    readonly property alias card: card
    readonly property alias list: list
    readonly property alias body: body
    readonly property alias search: searchInput
    readonly property alias reader: readerText
    readonly property alias footerToggle: footerToggle
    readonly property alias minimize: minimizeButton
    readonly property alias hinge: card
    readonly property alias alert: alert

    readonly property var shapes: [{ x: card.x, y: card.y, width: card.width, height: card.height, radius: 19 }]

    function rgb(r, g, b, a) { return Qt.rgba(r / 255, g / 255, b / 255, a === undefined ? 1 : a) }
    // The panel takes the keyboard only while the user types in it (the search, the reader's
    // copy key); the window decides whether it can.
    function wantKeys() {
        const window = root.Window.window
        if (window && typeof window.takeKeys === "function")
            window.takeKeys()
    }

    HoverHandler {
        onHoveredChanged: root.panel.setPanelHovered(hovered)
    }

    Item {
        id: card

        // 0 closed, 1 open: the panel's hinge toward the pill.
        property real progress: root.panel.thoughtsVisible ? 1 : 0
        readonly property bool up: root.panel.opensUp

        x: root.margin
        y: root.margin
        width: root.width - 2 * root.margin
        height: root.height - 2 * root.margin
        opacity: progress

        transform: [
            Scale {
                origin.x: card.width / 2
                origin.y: card.up ? card.height : 0
                xScale: 0.8 + 0.2 * card.progress
                yScale: 0.8 + 0.2 * card.progress
            },
            Rotation {
                origin.x: card.width / 2
                origin.y: card.up ? card.height : 0
                axis { x: 1; y: 0; z: 0 }
                angle: (1 - card.progress) * (card.up ? -65 : 65)
            }
        ]

        Behavior on progress {
            enabled: !root.reduceMotion
            NumberAnimation {
                duration: root.panel.thoughtsVisible ? 380 : 240
                easing.type: Easing.Bezier
                easing.bezierCurve: [0.2, 0.8, 0.2, 1.0, 1, 1]
            }
        }

        ClaySurface {
            anchors.fill: parent
            anchors.margins: -bleed
            shape: ClaySurface.RoundedRect
            radius: 19
            visible: root.compositing
            dropShadows: [{ color: Qt.rgba(0, 0, 0, 0.2), radius: 17.5, x: 0, y: 12 },
                { color: Qt.rgba(0, 0, 0, 0.13), radius: 2, x: 0, y: 1 }]
        }

        ApprovedPanelGlass {
            anchors.fill: parent
            radius: 19
            solid: true
        }

        Rectangle {
            anchors.fill: parent
            radius: 19
            color: "transparent"
            border.width: 1
            border.color: Qt.rgba(1, 1, 1, 0.25)
        }

        Column {
            anchors.fill: parent

            // --- header ---
            Item {
                id: header
                width: parent.width
                height: 12 + 26 + 9

                Row {
                    x: 16
                    y: 12
                    width: parent.width - 16 - 12
                    height: 26
                    spacing: 10

                    Item {
                        id: titleGroup
                        width: root.library ? titleRow.implicitWidth
                                            : parent.width - minimizeButton.width - parent.spacing
                        height: 26

                        Row {
                            id: titleRow
                            height: parent.height
                            spacing: 8
                            ApprovedIdleWave {
                                width: root.narrow ? 23 : 30
                                height: 14
                                anchors.verticalCenter: parent.verticalCenter
                                amplitude: 3.872
                                phase: 0
                                active: false
                                ink: root.rgb(217, 132, 99)
                                inkOpacity: 1
                            }
                            Text {
                                anchors.verticalCenter: parent.verticalCenter
                                text: qsTr("Thoughts")
                                font.pixelSize: 12
                                font.letterSpacing: -0.1
                                color: root.rgb(193, 197, 192)
                            }
                        }

                        IdleRecorderInteraction {
                            anchors.fill: parent
                            label: qsTr("Move Thoughts")
                            cursorKind: "hand"
                            onDragged: (w, h, ended) => root.panel.drag(w, h, ended)
                        }
                    }

                    Rectangle {
                        id: searchField
                        visible: root.library
                        width: Math.max(65, parent.width - titleGroup.width - minimizeButton.width - 2 * parent.spacing)
                        height: 26
                        anchors.verticalCenter: parent.verticalCenter
                        radius: 10
                        color: Qt.rgba(1, 1, 1, 0.027)
                        border.width: 1
                        border.color: searchInput.activeFocus ? root.rgb(197, 151, 118, 0.37) : Qt.rgba(1, 1, 1, 0.075)

                        TextInput {
                            id: searchInput
                            x: 9
                            width: parent.width - 18
                            height: parent.height
                            verticalAlignment: TextInput.AlignVCenter
                            font.pixelSize: 12
                            color: root.rgb(216, 221, 214)
                            selectionColor: root.rgb(208, 170, 135, 0.45)
                            clip: true
                            text: root.panel.query
                            onTextEdited: root.panel.setQuery(text)
                            onActiveFocusChanged: root.panel.setSearchFocused(activeFocus)
                            Accessible.role: Accessible.EditableText
                            Accessible.name: qsTr("Find a thought")

                            Text {
                                anchors.fill: parent
                                visible: !searchInput.text.length
                                text: qsTr("Find a thought")
                                font: searchInput.font
                                color: root.rgb(216, 221, 214, 0.4)
                                verticalAlignment: Text.AlignVCenter
                            }

                            // Typing needs the keyboard, which the panel takes only now.
                            PointHandler {
                                onActiveChanged: if (active) {
                                    root.wantKeys()
                                    searchInput.forceActiveFocus()
                                }
                            }
                        }

                        Connections {
                            target: root.panel
                            function onSearchFocusedChanged() {
                                if (!root.panel.searchFocused && searchInput.activeFocus)
                                    searchInput.focus = false
                            }
                        }
                    }

                    StudyIconButton {
                        id: minimizeButton
                        anchors.verticalCenter: parent.verticalCenter
                        symbol: "minus"
                        label: "Minimize Thoughts"
                        onActivated: root.panel.close()
                    }
                }
            }

            // --- body ---
            Item {
                id: body
                width: parent.width
                height: parent.height - header.height - footer.height

                // The list's place: all of the body in recent mode; beside or above the reader
                // in library mode.
                Item {
                    id: listArea
                    width: !root.library ? body.width : root.narrow ? body.width : 225
                    height: !root.library ? body.height : root.narrow ? body.height * 0.35 : body.height

                    ListView {
                        id: list
                        anchors.fill: parent
                        anchors.leftMargin: 9
                        anchors.rightMargin: 9
                        bottomMargin: 1
                        clip: true
                        spacing: 7
                        model: root.panel.rows
                        boundsBehavior: Flickable.StopAtBounds
                        reuseItems: false

                        delegate: StudyThoughtCard {
                            id: row
                            readonly property string thoughtID: model.thoughtID
                            readonly property bool fading: model.fading

                            age: model.age
                            transcript: model.transcript
                            selected: model.selected
                            disabled: model.disabled
                            width: ListView.view.width
                            height: implicitHeight
                            expanded: root.library
                            // A card leaving the outbox fades and rises 4 points, eased out over
                            // the quarter second the archive waits for it.
                            opacity: fading ? 0 : 1
                            transform: Translate {
                                objectName: "fadeShift"
                                y: row.fading && !root.reduceMotion ? -4 : 0
                                Behavior on y {
                                    enabled: !root.reduceMotion
                                    NumberAnimation { duration: 250; easing.type: Easing.OutQuad }
                                }
                            }
                            Behavior on opacity {
                                enabled: !root.reduceMotion
                                NumberAnimation { duration: 250; easing.type: Easing.OutQuad }
                            }

                            onClicked: root.panel.clickRow(thoughtID)
                            onArchive: root.panel.archiveRow(thoughtID)
                            onHoveredChanged: root.panel.hoverRow(thoughtID, hovered)
                            onActionsAsked: (x, y) => root.panel.showActions(thoughtID, x, y)
                            Component.onDestruction: root.panel.rowGone(thoughtID)
                        }
                    }

                    Text {
                        id: emptyText
                        visible: root.panel.count === 0
                        x: 9 + 8
                        y: 17
                        width: parent.width - 2 * x
                        text: root.panel.emptyText
                        wrapMode: Text.Wrap
                        font.pixelSize: 13
                        color: root.rgb(187, 196, 189)
                    }
                }

                Rectangle {
                    visible: root.library
                    x: root.narrow ? 0 : listArea.width
                    y: root.narrow ? listArea.height : 0
                    width: root.narrow ? body.width : 1
                    height: root.narrow ? 1 : body.height
                    color: Qt.rgba(1, 1, 1, 0.063)
                }

                // --- reader ---
                Item {
                    id: readerArea
                    visible: root.library
                    x: root.narrow ? 0 : listArea.width + 1
                    y: root.narrow ? listArea.height + 1 : 0
                    width: body.width - x
                    height: body.height - y

                    Text {
                        anchors.fill: parent
                        visible: !root.panel.hasReader
                        text: qsTr("No matching thoughts.")
                        font.pixelSize: 13
                        color: root.rgb(187, 196, 189)
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                    }

                    Column {
                        id: readerColumn
                        visible: root.panel.hasReader
                        readonly property real side: root.narrow ? 10 : 17
                        x: side
                        y: root.narrow ? 9 : 3
                        width: parent.width - 2 * side
                        height: parent.height - y - (root.narrow ? 10 : 12)

                        Text {
                            id: readerAge
                            visible: !root.narrow
                            topPadding: 5
                            bottomPadding: 13
                            width: parent.width
                            text: root.panel.readerAge
                            font.pixelSize: 10
                            color: root.rgb(141, 155, 146)
                        }

                        HistorySelectableText {
                            id: readerText
                            width: parent.width
                            height: parent.height - (readerAge.visible ? readerAge.height : 0) - actionRow.height
                            panel: root.panel
                            thoughtID: root.panel.readerID
                            text: root.panel.readerText
                            fontSize: root.narrow ? 13 : 14
                            ink: root.rgb(221, 225, 215)
                            lineHeightMultiple: root.narrow ? 1.55 : 1.75
                            onSelectionEdited: (text) => root.panel.setSelectedText(text)
                            onKeysWanted: {
                                root.wantKeys()
                                readerText.edit.forceActiveFocus()
                            }
                            Connections {
                                target: root.panel
                                function onSelectedTextChanged() {
                                    if (root.panel.selectedText === "" && readerText.edit.selectedText !== "")
                                        readerText.edit.deselect()
                                }
                            }
                        }

                        Item {
                            id: actionRow
                            width: parent.width
                            height: (root.narrow ? 6 : 13) + Math.max(pasteButton.height, 26)

                            StudyQuietAction {
                                id: pasteButton
                                y: parent.height - height
                                text: qsTr("Paste at cursor")
                                onActivated: root.panel.pasteAtCursor()
                            }

                            Item {
                                id: moreButton
                                width: 26
                                height: 26
                                anchors.right: parent.right
                                anchors.verticalCenter: pasteButton.verticalCenter

                                Row {
                                    anchors.centerIn: parent
                                    spacing: 3
                                    Repeater {
                                        model: 3
                                        Rectangle {
                                            width: 3.2
                                            height: 3.2
                                            radius: 1.6
                                            color: moreInteraction.hovered ? "white" : root.rgb(173, 180, 176)
                                        }
                                    }
                                }

                                IdleRecorderInteraction {
                                    id: moreInteraction
                                    anchors.fill: parent
                                    label: qsTr("Thought actions")
                                    toolTip: label
                                    onClicked: {
                                        const point = moreButton.mapToGlobal(0, moreButton.height)
                                        root.panel.showActions(root.panel.readerID, point.x, point.y)
                                    }
                                }
                            }
                        }
                    }
                }
            }

            // --- footer ---
            Item {
                id: footer
                width: parent.width
                height: 8 + 1 + 10 + footerToggle.height + 12

                Rectangle {
                    x: 14
                    y: 8
                    width: parent.width - 28
                    height: 1
                    color: Qt.rgba(1, 1, 1, 0.075)
                }

                StudyQuietAction {
                    id: footerToggle
                    footer: true
                    anchors.right: parent.right
                    anchors.rightMargin: 14
                    y: 8 + 1 + 10
                    historyMark: !root.library
                    text: root.library ? qsTr("Compact") : qsTr("All thoughts")
                    onActivated: root.panel.expand()
                }
            }
        }

        // --- the delete confirmation and the error, over the card ---
        Item {
            id: alert
            readonly property bool deleting: root.panel.confirmingDelete
            readonly property bool failing: !deleting && root.panel.hasError
            visible: deleting || failing
            anchors.fill: parent

            Rectangle {
                anchors.fill: parent
                radius: 19
                color: Qt.rgba(0, 0, 0, 0.45)
            }
            // Nothing under the alert takes the pointer while it is up.
            MouseArea {
                anchors.fill: parent
                acceptedButtons: Qt.AllButtons
                hoverEnabled: true
                onWheel: (wheel) => wheel.accepted = true
            }

            Rectangle {
                id: alertBox
                anchors.centerIn: parent
                width: Math.min(parent.width - 32, 280)
                height: alertColumn.implicitHeight + 32
                radius: 14
                color: root.rgb(38, 43, 41)
                border.width: 1
                border.color: Qt.rgba(1, 1, 1, 0.125)
                Accessible.role: Accessible.AlertMessage
                Accessible.name: alertTitle.text

                Column {
                    id: alertColumn
                    x: 16
                    y: 16
                    width: parent.width - 32
                    spacing: 10

                    Text {
                        id: alertTitle
                        width: parent.width
                        wrapMode: Text.Wrap
                        text: alert.deleting ? qsTr("Delete this thought and its recording?")
                                             : qsTr("Couldn’t complete that action")
                        font.pixelSize: 13
                        font.weight: Font.DemiBold
                        color: root.rgb(221, 225, 215)
                    }
                    Text {
                        visible: alert.failing
                        width: parent.width
                        wrapMode: Text.Wrap
                        text: root.panel.errorText
                        font.pixelSize: 12
                        color: root.rgb(187, 196, 189)
                    }
                    Row {
                        anchors.right: parent.right
                        spacing: 8
                        StudyQuietAction {
                            id: cancelButton
                            visible: alert.deleting
                            footer: true
                            text: qsTr("Cancel")
                            onActivated: root.panel.cancelDelete()
                        }
                        StudyQuietAction {
                            id: confirmButton
                            text: alert.deleting ? qsTr("Delete") : qsTr("OK")
                            onActivated: alert.deleting ? root.panel.confirmDelete() : root.panel.dismissError()
                        }
                    }
                }
            }
        }

        // --- the corners, over everything: a press there resizes ---
        Repeater {
            model: [
                { corner: "bottomRight", right: true, bottom: true },
                { corner: "bottomLeft", right: false, bottom: true },
                { corner: "topLeft", right: false, bottom: false },
                { corner: "topRight", right: true, bottom: false }
            ]
            IdleRecorderInteraction {
                required property var modelData
                objectName: "resize-" + modelData.corner
                width: 18
                height: 18
                x: modelData.right ? card.width - width : 0
                y: modelData.bottom ? card.height - height : 0
                label: qsTr("Resize Thoughts")
                cursorKind: modelData.corner === "topLeft" || modelData.corner === "bottomRight" ? "nwse" : "nesw"
                onDragged: (w, h, ended) => root.panel.resize(w, h, ended, modelData.corner)
            }
        }
    }
}
