import QtQuick
import QtQuick.Controls
import Tovren.Family
import Stashwell.UI

// The reactions panel's whole content: the card in a scroll view as tall as the panel, on the
// clay surface. Without a compositing manager the window is cut to the card's rounded shape.
Item {
    id: content

    // The ReactionRoot this panel shows.
    required property var reactions
    readonly property alias picker: picker

    Rectangle {
        anchors.fill: parent
        radius: 22
        color: ClipClay.surface
    }
    Flickable {
        id: scroller
        anchors.fill: parent
        contentWidth: width
        contentHeight: picker.height
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }
        onContentYChanged: picker.scheduleFrames()
        ReactionPickerView {
            id: picker
            reactions: content.reactions
            availableHeight: content.height
            // The card reaches the panel's foot however short its rows are.
            height: Math.max(implicitHeight, content.height)
        }
    }

    function appear() {
        scroller.contentY = 0
        picker.appear()
    }
}
