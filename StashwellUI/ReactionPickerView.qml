import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtQuick.Templates as T
import Tovren.Family
import Stashwell.UI

// The reactions card: the title, the GIF search with its recent searches, the GIF area, the
// attribution, the emoji area and the footer. It shows the root's state and asks for every
// change through the root; its own state is the two search texts, the emoji tab, the hover and
// the keyboard focus, all reset by `appear`.
Item {
    id: picker

    // The ReactionRoot this card shows.
    required property var reactions
    readonly property var model: reactions.controller
    // The height the panel offers; the GIF area takes what the rest leaves, at least 180.
    property real availableHeight: 740

    readonly property bool held: model.held
    readonly property string selectedID: model.selectedID
    property string hoveredID: ""
    property string focusedID: ""
    property string emojiQuery: ""
    property string emojiCategory: "All"
    property bool showRecentSearches: false
    property int recentSearchIndex: -1
    property string dragGlyph: ""
    readonly property real gifAreaHeight: Math.max(availableHeight - 430, 180)
    readonly property alias gifSearch: gifSearch
    readonly property alias emojiSearch: emojiSearch
    readonly property alias emojiGrid: emojiGrid

    implicitWidth: 468
    implicitHeight: card.implicitHeight
    width: 468

    // A new opening: empty searches, the "All" tab, nothing hovered, the GIF search focused.
    function appear() {
        emojiQuery = ""
        emojiCategory = "All"
        hoveredID = ""
        focusedID = ""
        dragGlyph = ""
        gifSearch.text = model.query
        reactions.showEmoji("", "All")
        emojiGrid.positionViewAtBeginning()
        if (!held)
            gifSearch.forceActiveFocus()
        scheduleFrames()
    }

    function hover(key) {
        hoveredID = key
        reactions.hover(key)
    }

    function footerText() {
        const status = model.status
        if (status !== "" && status !== "Preparing GIF\u2026" && status !== "Paste sent" && status !== "Pasted")
            return status
        return held ? "Release to insert \u00b7 Esc to cancel" : "Choose an item to insert \u00b7 Esc to close"
    }

    onHeldChanged: if (!held) gifSearch.forceActiveFocus()
    Keys.onEscapePressed: reactions.close()

    Rectangle {
        id: card
        anchors.fill: parent
        implicitHeight: column.implicitHeight + 32
        radius: 22
        gradient: Gradient {
            GradientStop { position: 0; color: Qt.rgba(246 / 255, 242 / 255, 236 / 255, 1) }
            GradientStop { position: 1; color: Qt.rgba(237 / 255, 232 / 255, 225 / 255, 1) }
        }
        border.width: 1
        border.color: ClipClay.alpha(ClipClay.shadow, 0.16)
    }

    ColumnLayout {
        id: column
        x: 16
        y: 16
        width: 468 - 32
        spacing: 12
        enabled: !picker.held

        // 1. Title row
        RowLayout {
            Layout.fillWidth: true
            Layout.preferredHeight: 32
            spacing: 8
            Item {
                Layout.fillWidth: true
                Layout.fillHeight: true
                RowLayout {
                    anchors.fill: parent
                    spacing: 8
                    ClipMark { size: 24 }
                    Text {
                        text: "Choose a reaction"
                        font.pixelSize: 17
                        font.weight: Font.DemiBold
                        color: ClipClay.ink
                    }
                    Item { Layout.fillWidth: true }
                }
                ClipWindowDragSurface { anchors.fill: parent }
            }
            UtilityButton {
                title: "Close"
                symbol: "xmark"
                onClicked: picker.reactions.close()
            }
        }

        // 2. GIF search field
        Rectangle {
            id: searchBox
            z: 10
            Layout.fillWidth: true
            Layout.preferredHeight: 44
            radius: 12
            color: ClipClay.well
            MouseArea {
                anchors.fill: parent
                onClicked: gifSearch.forceActiveFocus()
            }
            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: 12
                anchors.rightMargin: 12
                spacing: 8
                ClipSymbol { size: 13; name: "magnifyingglass"; color: ClipClay.secondary }
                TextField {
                    id: gifSearch
                    Layout.fillWidth: true
                    placeholderText: "Search KLIPY"
                    font.pixelSize: 13
                    color: ClipClay.ink
                    placeholderTextColor: ClipClay.secondary
                    background: null
                    leftPadding: 0
                    rightPadding: 0
                    selectByMouse: true
                    Accessible.name: "Search GIFs on KLIPY"
                    onTextChanged: {
                        picker.recentSearchIndex = -1
                        if (text !== picker.model.query)
                            picker.reactions.search(text)
                    }
                    onActiveFocusChanged: {
                        picker.showRecentSearches = activeFocus
                        picker.recentSearchIndex = -1
                    }
                    Keys.onReturnPressed: picker.commitGIFSearch()
                    Keys.onEnterPressed: picker.commitGIFSearch()
                    Keys.onDownPressed: {
                        if (picker.recentListShown)
                            picker.recentSearchIndex = Math.min(picker.recentSearchIndex + 1, picker.model.recentQueries.length - 1)
                    }
                    Keys.onUpPressed: {
                        if (picker.recentListShown)
                            picker.recentSearchIndex = Math.max(picker.recentSearchIndex - 1, 0)
                    }
                    Keys.onEscapePressed: {
                        if (picker.recentListShown)
                            picker.showRecentSearches = false
                        else
                            picker.reactions.close()
                    }
                }
                T.AbstractButton {
                    visible: gifSearch.text !== ""
                    Layout.preferredWidth: 32
                    Layout.preferredHeight: 36
                    focusPolicy: Qt.NoFocus
                    Accessible.name: "Clear GIF search"
                    contentItem: ClipSymbol { size: 12; name: "xmark"; color: ClipClay.secondary }
                    background: Item {}
                    onClicked: {
                        gifSearch.text = ""
                        gifSearch.forceActiveFocus()
                    }
                }
            }

            // Recent searches, hanging below the field over the rows beneath.
            Rectangle {
                id: recentList
                visible: picker.recentListShown
                y: 48
                width: parent.width
                height: recentColumn.implicitHeight + 12
                radius: 12
                color: ClipClay.card
                border.color: ClipClay.alpha(ClipClay.shadow, 0.18)
                Column {
                    id: recentColumn
                    x: 6
                    y: 6
                    width: parent.width - 12
                    spacing: 2
                    Repeater {
                        model: picker.model.recentQueries
                        T.AbstractButton {
                            required property string modelData
                            required property int index
                            width: recentColumn.width
                            height: 30
                            focusPolicy: Qt.NoFocus
                            background: Rectangle {
                                radius: 8
                                color: index === picker.recentSearchIndex ? ClipClay.well : "transparent"
                            }
                            contentItem: Row {
                                leftPadding: 8
                                spacing: 6
                                ClipSymbol { anchors.verticalCenter: parent.verticalCenter; size: 11; name: "clock"; color: ClipClay.secondary }
                                Text { anchors.verticalCenter: parent.verticalCenter; text: modelData; font.pixelSize: 12; color: ClipClay.ink; elide: Text.ElideRight }
                            }
                            onClicked: {
                                gifSearch.text = modelData
                                picker.reactions.commitSearch(modelData)
                                picker.showRecentSearches = false
                            }
                        }
                    }
                    T.AbstractButton {
                        height: 26
                        focusPolicy: Qt.NoFocus
                        contentItem: Text { leftPadding: 8; text: "Clear recent searches"; font.pixelSize: 11; color: ClipClay.ink; verticalAlignment: Text.AlignVCenter }
                        background: Item {}
                        onClicked: picker.reactions.clearSearchHistory()
                    }
                }
            }
        }

        // 3. Heading
        Text {
            Layout.fillWidth: true
            text: gifSearch.text === "" ? "Suggested GIFs" : "GIFs"
            font.pixelSize: 12
            font.weight: Font.DemiBold
            color: ClipClay.ink
        }

        // 4. GIF area
        ReactionGIFArea {
            id: gifArea
            Layout.fillWidth: true
            Layout.preferredHeight: picker.gifAreaHeight
            picker: picker
        }

        // 5. Attribution
        RowLayout {
            Layout.fillWidth: true
            spacing: 6
            Text { text: "GIFs by KLIPY"; font.pixelSize: 10; font.weight: Font.Medium; color: ClipClay.secondary }
            Item { Layout.fillWidth: true }
            BusyIndicator { visible: picker.model.isLoading; running: visible; Layout.preferredWidth: 14; Layout.preferredHeight: 14 }
            Text { visible: picker.model.isLoading; text: "Loading\u2026"; font.pixelSize: 10; color: ClipClay.secondary }
            T.AbstractButton {
                id: connectButton
                focusPolicy: Qt.NoFocus
                implicitWidth: connectLabel.implicitWidth
                implicitHeight: connectLabel.implicitHeight
                contentItem: Text { id: connectLabel; text: picker.model.hasAPIKey ? "Connected" : "Connect"; font.pixelSize: 10; color: ClipClay.secondary }
                background: Item {}
                Accessible.name: connectLabel.text
                onClicked: picker.reactions.setup()
            }
        }

        // 6. Divider
        Rectangle { Layout.fillWidth: true; Layout.preferredHeight: 1; color: ClipClay.alpha(ClipClay.shadow, 0.25) }

        // 7. Emoji area
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 8
            RowLayout {
                Layout.fillWidth: true
                Text { text: "Emoji"; font.pixelSize: 12; font.weight: Font.DemiBold; color: ClipClay.ink }
                Item { Layout.fillWidth: true }
                Rectangle {
                    Layout.preferredWidth: 180
                    Layout.preferredHeight: 36
                    radius: 10
                    color: ClipClay.well
                    MouseArea { anchors.fill: parent; onClicked: emojiSearch.forceActiveFocus() }
                    TextField {
                        id: emojiSearch
                        anchors.fill: parent
                        leftPadding: 10
                        rightPadding: 10
                        placeholderText: "Search emoji"
                        font.pixelSize: 13
                        color: ClipClay.ink
                        placeholderTextColor: ClipClay.secondary
                        background: null
                        selectByMouse: true
                        Accessible.name: "Search emoji"
                        text: picker.emojiQuery
                        onTextEdited: {
                            picker.reactions.beginEditing()
                            picker.emojiQuery = text
                        }
                        Keys.onTabPressed: (event) => { event.accepted = picker.focusEmoji(0) }
                    }
                }
            }
            Flickable {
                Layout.fillWidth: true
                Layout.preferredHeight: chips.implicitHeight
                contentWidth: chips.implicitWidth
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                Row {
                    id: chips
                    spacing: 10
                    Repeater {
                        model: picker.reactions.categories
                        T.AbstractButton {
                            required property string modelData
                            focusPolicy: Qt.NoFocus
                            implicitWidth: chipLabel.implicitWidth
                            implicitHeight: chipLabel.implicitHeight + 4
                            contentItem: Text {
                                id: chipLabel
                                text: modelData
                                font.pixelSize: 10
                                font.weight: modelData === picker.emojiCategory ? Font.DemiBold : Font.Normal
                                color: modelData === picker.emojiCategory ? ClipClay.accent : ClipClay.secondary
                                verticalAlignment: Text.AlignVCenter
                            }
                            background: Item {}
                            Accessible.name: modelData
                            onClicked: {
                                picker.reactions.beginEditing()
                                picker.emojiCategory = modelData
                            }
                        }
                    }
                }
            }
            GridView {
                id: emojiGrid
                // The cells name the card through this: their own `picker` would shadow its id.
                readonly property var owner: picker
                Layout.fillWidth: true
                Layout.preferredHeight: 110
                clip: true
                leftMargin: 2
                rightMargin: 2
                topMargin: 2
                bottomMargin: 2
                cellWidth: (width - 4) / 10
                cellHeight: 37
                model: picker.reactions.emoji
                boundsBehavior: Flickable.StopAtBounds
                interactive: !picker.held
                reuseItems: true
                cacheBuffer: 0
                keyNavigationEnabled: false
                ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }
                delegate: ReactionEmojiButton {
                    picker: emojiGrid.owner
                    width: emojiGrid.cellWidth - 3
                    height: 34
                }
                onContentYChanged: picker.scheduleFrames()
                onCountChanged: picker.scheduleFrames()
            }
            Text {
                visible: emojiGrid.count === 0
                text: "No matching emoji"
                font.pixelSize: 11
                color: ClipClay.secondary
            }
        }

        // 8. Footer
        Text {
            Layout.fillWidth: true
            text: picker.footerText()
            font.pixelSize: 11 // 10.5: pixel sizes are whole
            color: ClipClay.secondary
            wrapMode: Text.WordWrap
            maximumLineCount: 2
            elide: Text.ElideRight
        }
    }

    readonly property bool recentListShown: showRecentSearches && !held && model.recentQueries.length > 0

    onEmojiQueryChanged: reactions.showEmoji(emojiQuery, emojiCategory)
    onEmojiCategoryChanged: reactions.showEmoji(emojiQuery, emojiCategory)

    function commitGIFSearch() {
        const recent = model.recentQueries
        if (recentSearchIndex >= 0 && recentSearchIndex < recent.length)
            gifSearch.text = recent[recentSearchIndex]
        reactions.commitSearch(gifSearch.text)
        showRecentSearches = false
    }

    // Tab walks the emoji in the grid's order: the cells that stay while a search is typed keep
    // their place among the window's items, which is then no longer the grid's order.
    function focusEmojiSearch() {
        emojiSearch.forceActiveFocus(Qt.BacktabFocusReason)
        return true
    }
    function focusEmoji(index) {
        if (index < 0 || index >= emojiGrid.count)
            return false
        emojiGrid.positionViewAtIndex(index, GridView.Contain)
        const cell = emojiGrid.itemAtIndex(index)
        if (!cell)
            return false
        cell.forceActiveFocus(Qt.TabFocusReason)
        return true
    }

    // The frames of the items and of the two scrolling regions, in the card's coordinates; the
    // root keeps the visible part of each.
    function scheduleFrames() { Qt.callLater(picker.reportFrames) }
    function reportFrames() {
        const frames = {}
        const add = (key, item) => {
            const r = item.mapToItem(picker, 0, 0, item.width, item.height)
            frames[key] = Qt.rect(r.x, r.y, r.width, r.height)
        }
        add("__gifViewport", gifArea)
        add("__emojiViewport", emojiGrid)
        const tiles = gifArea.tiles()
        for (let i = 0; i < tiles.length; ++i)
            add("gif:" + tiles[i].gifID, tiles[i])
        const cells = emojiGrid.contentItem.children
        for (let i = 0; i < cells.length; ++i) {
            if (cells[i].glyph !== undefined && cells[i].visible)
                add("emoji:" + cells[i].glyph, cells[i])
        }
        reactions.reportFrames(frames)
    }

    // The context menu of an emoji cell: pin or unpin, and move a pin earlier or later.
    property var menuCell: null
    // The menu takes the keyboard while it shows; closed, Qt gives it to the window rather than
    // back to the card, where Escape would no longer reach the panel's close. It goes back to
    // whatever had it, or to the GIF search.
    property var focusBeforeMenu: null
    function openEmojiMenu(cell) {
        menuCell = cell
        focusBeforeMenu = Window.activeFocusItem
        emojiMenu.popup()
    }
    function restoreFocusAfterMenu() {
        const before = focusBeforeMenu
        focusBeforeMenu = null
        if (held)
            return
        let inCard = false
        for (let item = before; item && !inCard; item = item.parent)
            inCard = item === picker
        if (inCard && before.visible && before.enabled)
            before.forceActiveFocus()
        else
            gifSearch.forceActiveFocus()
    }
    Menu {
        id: emojiMenu
        onClosed: picker.restoreFocusAfterMenu()
        readonly property string glyph: picker.menuCell ? picker.menuCell.glyph : ""
        readonly property bool pinned: picker.menuCell ? picker.menuCell.pinned : false
        readonly property int pinIndex: picker.menuCell ? picker.menuCell.pinIndex : -1
        MenuItem {
            text: emojiMenu.pinned ? "Unpin" : "Pin"
            onTriggered: picker.reactions.togglePin(emojiMenu.glyph)
        }
        MenuItem {
            visible: emojiMenu.pinned
            height: visible ? implicitHeight : 0
            text: "Move earlier"
            enabled: emojiMenu.pinIndex > 0
            onTriggered: picker.reactions.movePin(emojiMenu.glyph, Math.max(emojiMenu.pinIndex - 1, 0))
        }
        MenuItem {
            visible: emojiMenu.pinned
            height: visible ? implicitHeight : 0
            text: "Move later"
            enabled: emojiMenu.pinIndex < picker.reactions.pinCount - 1
            onTriggered: picker.reactions.movePin(emojiMenu.glyph, Math.min(emojiMenu.pinIndex + 1, picker.reactions.pinCount - 1))
        }
    }

    component UtilityButton: T.AbstractButton {
        id: button
        property string title
        property string symbol
        implicitWidth: 30
        implicitHeight: 30
        focusPolicy: Qt.NoFocus
        Accessible.role: Accessible.Button
        Accessible.name: title
        ToolTip.visible: hovered
        ToolTip.text: title
        ToolTip.delay: 600
        contentItem: ClipSymbol { size: 12; name: button.symbol; color: ClipClay.ink }
        // A raised clay key: lit from the top left, its shadow to the bottom right. The surface
        // reaches past the button by its shadows' bleed.
        background: Item {
            implicitWidth: 30
            implicitHeight: 30
            ClaySurface {
                anchors.fill: parent
                anchors.margins: -bleed
                radius: 9
                fillStops: [ClipClay.card, ClipClay.surface]
                dropShadows: [
                    { color: ClipClay.alpha(ClipClay.shadow, 0.24), radius: 2, x: 2, y: 2 },
                    { color: Qt.rgba(1, 1, 1, 0.72), radius: 2, x: -2, y: -2 }
                ]
            }
        }
    }
}
