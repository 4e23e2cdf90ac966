import QtQuick
import QtQuick.Controls
import QtQuick.Templates as T
import Stashwell.UI

// The capsule over the tile of the GIF being delivered: after half a second of download or paste
// a spinner with a cancel button (none while held), after a failure a short text. A quick
// delivery shows nothing at all.
Item {
    id: badge

    property string status: ""
    property bool held: false
    // A delivery of another GIF starts the delay afresh.
    property string gifID: ""
    signal cancel()

    readonly property bool inProgress: status === "Downloading\u2026" || status === "Pasting\u2026"
    readonly property string failure: status === "Download failed" ? "Download failed"
        : (status === "Not pasted" || status === "Copied") ? "Not pasted" : ""
    property bool showProgress: false

    implicitWidth: progressRow.visible ? progressRow.implicitWidth + 10 : failureText.visible ? failureText.implicitWidth + 16 : 0
    implicitHeight: progressRow.visible ? 34 : failureText.visible ? failureText.implicitHeight + 12 : 0
    width: implicitWidth
    height: implicitHeight

    onInProgressChanged: restart()
    onGifIDChanged: restart()
    Component.onCompleted: restart()
    function restart() {
        showProgress = false
        delay.stop()
        if (inProgress)
            delay.start()
    }
    Timer {
        id: delay
        interval: 500
        onTriggered: badge.showProgress = badge.inProgress
    }

    Rectangle {
        anchors.fill: parent
        visible: progressRow.visible || failureText.visible
        radius: height / 2
        color: ClipClay.card
    }
    Row {
        id: progressRow
        visible: badge.inProgress && badge.showProgress
        anchors.centerIn: parent
        spacing: 4
        BusyIndicator {
            width: 20
            height: 24
            running: progressRow.visible
            Accessible.name: "Preparing GIF for paste"
        }
        T.AbstractButton {
            visible: !badge.held
            width: 24
            height: 24
            focusPolicy: Qt.NoFocus
            Accessible.name: "Cancel GIF insertion"
            ToolTip.visible: hovered
            ToolTip.text: "Cancel GIF insertion"
            contentItem: ClipSymbol { size: 10; name: "xmark"; color: ClipClay.ink }
            background: Item {}
            onClicked: badge.cancel()
        }
    }
    Text {
        id: failureText
        visible: !badge.inProgress && badge.failure !== ""
        anchors.centerIn: parent
        text: badge.failure
        font.pixelSize: 11
        font.weight: Font.Medium
        color: ClipClay.ink
    }
}
