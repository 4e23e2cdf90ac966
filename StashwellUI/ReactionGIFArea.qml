import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtQuick.Templates as T
import Tovren.Family
import Stashwell.UI

// The GIF half of the reactions card, in one of four states: not connected, an error without
// results, the results grid, or loading / nothing found.
Item {
    id: area

    required property var picker
    readonly property var model: picker.model
    readonly property var reactions: picker.reactions
    readonly property var gifs: reactions.gifs
    readonly property string state_: !model.hasAPIKey ? "notConnected"
        : (model.errorMessage !== "" && gifs.length === 0) ? "error"
        : gifs.length > 0 ? "results" : "loading"
    readonly property alias grid: grid

    // The tiles now built, for the frame report.
    function tiles() {
        const built = []
        if (state_ !== "results")
            return built
        const children = grid.contentItem.children
        for (let i = 0; i < children.length; ++i) {
            const item = children[i]
            if (item.gifID !== undefined && item.visible)
                built.push(item)
        }
        return built
    }

    // 1. Not connected
    ColumnLayout {
        visible: area.state_ === "notConnected"
        anchors.fill: parent
        anchors.margins: 24
        spacing: 10
        Item { Layout.fillHeight: true }
        ClipSymbol { Layout.alignment: Qt.AlignHCenter; size: 25; name: "network"; color: ClipClay.ink }
        Text { Layout.alignment: Qt.AlignHCenter; text: "Connect GIF search"; font.pixelSize: 14; font.weight: Font.DemiBold; color: ClipClay.ink }
        Text {
            Layout.fillWidth: true
            text: "GIF search needs a KLIPY API key. Emoji and saved clips work without it."
            font.pixelSize: 12
            color: ClipClay.secondary
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
        }
        ClipClayButtonStyle {
            Layout.alignment: Qt.AlignHCenter
            text: "Set up GIF search"
            focusPolicy: Qt.NoFocus
            onClicked: area.reactions.setup()
        }
        Item { Layout.fillHeight: true }
    }

    // 2. Error without results
    ColumnLayout {
        visible: area.state_ === "error"
        anchors.fill: parent
        anchors.margins: 24
        spacing: 12
        Item { Layout.fillHeight: true }
        Text { Layout.alignment: Qt.AlignHCenter; text: "GIFs aren\u2019t available"; font.pixelSize: 14; font.weight: Font.DemiBold; color: ClipClay.ink }
        Text {
            Layout.fillWidth: true
            text: area.model.errorMessage
            font.pixelSize: 12
            color: ClipClay.ink
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
        }
        ClipClayButtonStyle {
            Layout.alignment: Qt.AlignHCenter
            text: "Try again"
            focusPolicy: Qt.NoFocus
            onClicked: {
                if (area.picker.gifSearch.text === "")
                    area.reactions.showSection(area.model.section)
                else
                    area.reactions.search(area.picker.gifSearch.text)
            }
        }
        Item { Layout.fillHeight: true }
    }

    // 3. Results
    GridView {
        id: grid
        visible: area.state_ === "results"
        anchors.fill: parent
        clip: true
        leftMargin: 4
        rightMargin: 4
        topMargin: 4
        bottomMargin: 4
        cellWidth: (width - 8) / 3
        cellHeight: 108
        model: area.gifs
        interactive: !area.picker.held
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }
        delegate: ReactionGIFTile {
            picker: area.picker
            width: grid.cellWidth - 8
            height: 100
        }
        footer: Column {
            width: grid.width - 8
            visible: area.model.hasMore || area.model.errorMessage !== ""
            BusyIndicator { visible: area.model.hasMore && area.model.isLoading; running: visible; anchors.horizontalCenter: parent.horizontalCenter; width: 20; height: 20 }
            T.AbstractButton {
                objectName: "tryLoadingMore"
                visible: area.model.hasMore && area.model.hasError
                anchors.horizontalCenter: parent.horizontalCenter
                padding: 8
                implicitWidth: implicitContentWidth + leftPadding + rightPadding
                implicitHeight: implicitContentHeight + topPadding + bottomPadding
                focusPolicy: Qt.NoFocus
                contentItem: Text { text: "Try loading more"; font.pixelSize: 12; color: ClipClay.ink }
                background: Item {}
                onClicked: area.reactions.loadMore()
            }
            Text {
                visible: area.model.errorMessage !== ""
                width: parent.width
                padding: 6
                text: area.model.errorMessage
                font.pixelSize: 11
                color: ClipClay.secondary
                wrapMode: Text.WordWrap
            }
        }
        // The next page is asked for as the end of the list comes into view, but not while an
        // error shows: that would ask again and again for what just failed.
        onAtYEndChanged: if (atYEnd && count > 0) area.reactions.loadMoreAutomatically()
        onContentYChanged: area.picker.scheduleFrames()
        onCountChanged: area.picker.scheduleFrames()
    }

    // 4. Loading or nothing found
    Column {
        visible: area.state_ === "loading"
        anchors.centerIn: parent
        spacing: 10
        BusyIndicator { visible: area.model.isLoading; running: visible; anchors.horizontalCenter: parent.horizontalCenter; width: 24; height: 24 }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: area.model.isLoading ? "Loading GIFs\u2026" : "No GIFs found"
            font.pixelSize: 13
            color: ClipClay.secondary
        }
    }
}
