import QtQuick
import QtQuick.Templates as T
import Tovren.Family
import Stashwell.UI

// One GIF of the grid: its preview playing (still under Reduce Motion) or a placeholder while it
// loads, the highlight, and the delivery badge while this GIF is being delivered.
T.AbstractButton {
    id: tile

    required property var picker
    required property var modelData
    readonly property string gifID: modelData.id
    readonly property string key: "gif:" + gifID
    readonly property bool highlighted: picker.selectedID === key || picker.hoveredID === key || picker.focusedID === key
    readonly property var preview: {
        picker.reactions.previewRevision
        return picker.reactions.previewData(gifID)
    }

    activeFocusOnTab: true
    hoverEnabled: true
    Accessible.role: Accessible.Button
    Accessible.name: modelData.title !== "" ? modelData.title : "Animated GIF"
    Accessible.description: "Insert this GIF into the original destination"
    onClicked: picker.reactions.chooseGIF(gifID)
    Keys.onReturnPressed: picker.reactions.chooseGIF(gifID)
    onHoveredChanged: picker.hover(hovered ? key : "")
    onActiveFocusChanged: {
        if (activeFocus)
            picker.focusedID = key
        else if (picker.focusedID === key)
            picker.focusedID = ""
    }
    Component.onCompleted: picker.reactions.previewAppeared(gifID)

    background: Rectangle {
        radius: 12
        color: ClipClay.well
        clip: true
        ReactionAnimatedImage {
            id: image
            anchors.fill: parent
            anchors.margins: 2
            data: tile.preview
            animates: !ClayEnvironment.reduceMotion
        }
        ClipSymbol {
            visible: !image.hasImage
            anchors.centerIn: parent
            size: 16
            name: "photo"
            color: ClipClay.secondary
            Accessible.name: "Preview loading"
        }
    }
    Rectangle {
        anchors.fill: parent
        radius: 12
        color: "transparent"
        border.width: 2
        border.color: tile.activeFocus ? ClipClay.accent
            : tile.highlighted ? ClipClay.alpha(ClipClay.ink, 0.55) : "transparent"
    }
    ReactionDeliveryBadge {
        visible: tile.picker.model.deliveryID === tile.gifID
        anchors.bottom: parent.bottom
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottomMargin: 5
        status: tile.picker.model.deliveryStatus
        held: tile.picker.held
        gifID: tile.gifID
        onCancel: tile.picker.reactions.beginEditing()
    }
}
