import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtQuick.Templates as T
import Tovren.Family
import Stashwell.UI

// The chooser: the header, the Recent/Saved picker and the search field (latched only), the
// list of clips or its empty state, and the footer. Held beside a wheel it takes no input at
// all and the pointer selects through the frames it reports; latched it is an ordinary panel.
// The view shows its inputs and asks for every change through its signals; the only state of
// its own is which row button has keyboard focus.
Item {
    id: root

    // ---- Inputs ----
    // The rows: a list model with the roles of ClipRowsModel and its `indexOf(id)`.
    property var items: null
    property string selectedID: ""
    property string keyboardScrollID: ""
    property bool held: false
    property string query: ""
    property bool showSaved: false
    property string status: ""
    property string deliveryRowID: ""
    property string deliveryLabel: ""
    property bool deliveryFading: false
    // The shortcut that opens the chooser, as this desktop names it.
    property string shortcutLabel: ""
    // Whether the preview window and the settings window can be opened.
    property bool canPreview: false
    property bool canOpenSettings: false
    // The row whose button has keyboard focus.
    property string keyboardFocusID: ""
    // The row the pointer was over when it last really moved ("" for none).
    property string pointerRowID: ""
    readonly property bool reduceMotion: ClayEnvironment.reduceMotion

    readonly property real rowHeight: 82
    readonly property int rowCount: items ? items.count : 0
    readonly property string footerText: (status.length > 0 && status !== "Pasted" && status !== "Paste sent")
        ? status : (held ? "Esc to cancel" : (canPreview ? "Space to preview" : ""))
    readonly property string emptyMessage: query.length > 0 ? "No matching clips"
        : (showSaved ? "Nothing saved yet" : "Your next copy appears here")

    readonly property alias list: list
    readonly property alias emptyState: emptyState
    readonly property alias searchRow: searchRow
    readonly property alias searchField: searchField
    readonly property alias picker: picker
    readonly property alias settingsButton: settingsButton
    readonly property alias closeButton: closeButton
    readonly property alias heldHint: heldHint
    readonly property alias dragSurface: dragSurface
    readonly property alias footer: footerLabel
    readonly property alias pasteHint: pasteHint
    readonly property alias emptySymbol: emptySymbol
    readonly property alias emptyLabel: emptyLabel

    // ---- Callbacks ----
    signal hover(string id)
    signal choose(string id)
    signal save(string id)
    signal preview(string id)
    signal edit(string id)
    signal close()
    signal openSettings()
    signal queryEdited(string query)
    signal showSavedEdited(bool showSaved)
    // Every row's frame in this view's coordinates, as {id: rect}, whenever they change.
    signal frames(var frames)

    width: 380
    implicitWidth: 380
    // Worked out from the parts' own sizes rather than from the layout, which settles later: the
    // panel is sized from this before it is shown.
    readonly property real searchHeight: Math.max(picker.implicitHeight, searchField.implicitHeight) + 16
    readonly property real listHeight: rowCount > 0 ? Math.min(rowCount, 5) * (rowHeight + 7) - 1 : 160
    readonly property real footerHeight: Math.max(16, footerLabel.implicitHeight, pasteHint.implicitHeight)
    implicitHeight: 28 + 34 + 10 + (held ? 0 : searchHeight + 10) + listHeight + 10 + footerHeight
    // A held chooser lets every pointer event pass; the hold picks the rows.
    enabled: !held

    Rectangle {
        anchors.fill: parent
        radius: 22
        color: ClipClay.surface
        border.width: 1
        border.color: Qt.rgba(1, 1, 1, 0.75)
    }

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: 14
        spacing: 10

        // Header
        RowLayout {
            Layout.fillWidth: true
            Layout.preferredHeight: 34
            spacing: 10

            Item {
                Layout.fillWidth: true
                Layout.fillHeight: true

                RowLayout {
                    anchors.fill: parent
                    spacing: 10
                    ClipMark { size: 30 }
                    Text {
                        text: "Stashwell"
                        font.pixelSize: 16
                        font.weight: Font.DemiBold
                        color: ClipClay.ink
                    }
                    Text {
                        id: shortcutCaption
                        visible: !root.held && root.shortcutLabel.length > 0
                        text: root.shortcutLabel
                        textFormat: Text.PlainText
                        font.pixelSize: 11
                        color: ClipClay.secondary
                        Layout.alignment: Qt.AlignVCenter
                    }
                    Item { Layout.fillWidth: true }
                }
                ClipWindowDragSurface {
                    id: dragSurface
                    anchors.fill: parent
                    visible: !root.held
                    enabled: !root.held
                }
            }

            IconButton {
                id: settingsButton
                visible: !root.held && root.canOpenSettings
                title: "Settings"
                symbol: "slider.horizontal.3"
                onClicked: root.openSettings()
            }
            IconButton {
                id: closeButton
                visible: !root.held
                title: "Close"
                symbol: "xmark"
                onClicked: root.close()
            }
            Text {
                id: heldHint
                visible: root.held
                text: "Release to paste"
                font.pixelSize: 11
                font.weight: Font.Medium
                color: ClipClay.secondary
            }
        }

        // Search row
        Rectangle {
            id: searchRow
            visible: !root.held
            Layout.fillWidth: true
            Layout.preferredHeight: root.searchHeight
            radius: 11
            color: ClipClay.well

            RowLayout {
                id: searchLayout
                anchors.fill: parent
                anchors.margins: 8
                spacing: 8

                // The picker keeps its own size, centred in a slot of fixed width.
                Item {
                    Layout.preferredWidth: 158
                    implicitHeight: picker.implicitHeight

                    FamilyClaySegments {
                        id: picker
                        anchors.centerIn: parent
                        accent: ClipClay.accent
                        selection: root.showSaved
                        options: [{ title: "Recent", value: false }, { title: "Saved", value: true }]
                        Accessible.name: "Library"
                        onSelectionEdited: value => root.showSavedEdited(value)
                    }
                }
                Item { Layout.fillWidth: true }
                ClipSymbol {
                    size: 11
                    name: "magnifyingglass"
                    color: ClipClay.ink
                }
                TextField {
                    id: searchField
                    Layout.minimumWidth: 50
                    Layout.preferredWidth: 112
                    text: root.query
                    placeholderText: "Search"
                    font.pixelSize: 12
                    color: ClipClay.ink
                    placeholderTextColor: ClipClay.secondary
                    leftPadding: 0
                    rightPadding: 0
                    topPadding: 2
                    bottomPadding: 2
                    background: null
                    selectByMouse: true
                    Accessible.name: "Search clips"
                    onTextEdited: root.queryEdited(text)
                }
            }
        }

        // The list, or what stands in for it
        ListView {
            id: list
            visible: root.rowCount > 0
            Layout.fillWidth: true
            // Shorter only when the chooser is given less than its content's height.
            Layout.fillHeight: true
            Layout.preferredHeight: root.listHeight
            Layout.maximumHeight: root.listHeight
            model: root.items
            spacing: 7
            topMargin: 3
            bottomMargin: 3
            leftMargin: 3
            rightMargin: 3
            clip: true
            interactive: !root.held
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }
            delegate: ClipChooserRow {
                view: root
                width: list.width - list.leftMargin - list.rightMargin
                onYChanged: root.scheduleFrames()
                onHeightChanged: root.scheduleFrames()
            }
            onContentYChanged: root.scheduleFrames()
            onCountChanged: root.scheduleFrames()
            onWidthChanged: root.scheduleFrames()
        }
        Item {
            id: emptyState
            visible: root.rowCount === 0
            Layout.fillWidth: true
            Layout.preferredHeight: 160

            Column {
                anchors.centerIn: parent
                spacing: 9
                ClipSymbol {
                    id: emptySymbol
                    anchors.horizontalCenter: parent.horizontalCenter
                    size: 26
                    name: root.showSaved ? "bookmark" : "doc.on.clipboard"
                    color: ClipClay.accent
                }
                Text {
                    id: emptyLabel
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: root.emptyMessage
                    font.pixelSize: 13
                    font.weight: Font.Medium
                    color: ClipClay.ink
                }
            }
        }

        // Footer
        RowLayout {
            Layout.fillWidth: true
            Layout.preferredHeight: root.footerHeight

            Text {
                id: footerLabel
                Layout.fillWidth: true
                // Known before the layout settles, so a two-line status is measured right.
                Layout.preferredWidth: 352 - 6 - (root.held ? 0 : pasteHint.implicitWidth + 12)
                width: Layout.preferredWidth
                text: root.footerText
                textFormat: Text.PlainText
                font.pixelSize: 11 // 10.5
                color: ClipClay.secondary
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
            }
            Item { Layout.minimumWidth: 6 }
            Text {
                id: pasteHint
                visible: !root.held
                text: "\u21B5 Paste"
                font.pixelSize: 11
                color: ClipClay.secondary
            }
        }
    }

    // ---- Keyboard scrolling and frames ----
    onKeyboardScrollIDChanged: {
        if (root.held || root.keyboardScrollID === "" || !root.items)
            return
        const index = root.items.indexOf(root.keyboardScrollID)
        if (index >= 0)
            list.positionViewAtIndex(index, ListView.Center)
    }

    property string lastFrames: ""
    function scheduleFrames() { Qt.callLater(root.reportFrames) }
    // Reports the frames of the rows laid out now, when they differ from the last report.
    function reportFrames() {
        const found = {}
        for (let i = 0; i < list.count; ++i) {
            const item = list.itemAtIndex(i)
            if (!item || !list.visible)
                continue
            const r = item.mapToItem(root, 0, 0, item.width, item.height)
            found[item.rowId] = Qt.rect(r.x, r.y, r.width, r.height)
        }
        const text = JSON.stringify(found)
        if (text === root.lastFrames)
            return
        root.lastFrames = text
        root.frames(found)
    }
    // Every opening starts at the newest clips, wherever the last one was left scrolled.
    function scrollToTop() {
        list.cancelFlick()
        list.positionViewAtBeginning()
    }
    function layoutNow() {
        list.forceLayout()
        reportFrames()
    }

    // The row under a point of this view, or "" over the gaps, the margins and the other parts.
    function rowAt(x, y) {
        if (!list.visible)
            return ""
        const p = root.mapToItem(list, x, y)
        if (p.x < 0 || p.y < 0 || p.x >= list.width || p.y >= list.height)
            return ""
        const item = list.itemAt(p.x + list.contentX, p.y + list.contentY)
        return item ? item.rowId : ""
    }
    // The pointer really moved to (x, y) in this view. Only here does the pointer choose a row:
    // rows that scroll or change under a resting pointer select nothing, so the keys keep what
    // they chose. Entering a row selects it, leaving the rows clears it; a held chooser's
    // selection follows the hold instead.
    function pointerMovedTo(x, y) {
        const id = root.held ? "" : root.rowAt(x, y)
        if (id === root.pointerRowID)
            return
        root.pointerRowID = id
        if (!root.held)
            root.hover(id)
    }

    // No row starts with keyboard focus when the panel opens.
    Component.onCompleted: Qt.callLater(() => { root.keyboardFocusID = "" })

    component IconButton: T.AbstractButton {
        id: button
        property string title
        property string symbol
        implicitWidth: 26
        implicitHeight: 26
        focusPolicy: Qt.NoFocus
        Accessible.role: Accessible.Button
        Accessible.name: title
        ToolTip.visible: hovered
        ToolTip.text: title
        ToolTip.delay: 600
        contentItem: ClipSymbol {
            size: 12
            name: button.symbol
            color: ClipClay.secondary
        }
        background: Item {}
    }
}
