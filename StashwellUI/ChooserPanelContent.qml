import QtQuick
import Tovren.Family
import Stashwell.UI

// The chooser panel's whole content: the chooser view bound to its root (the model's state in,
// every request out to the model or the controller), over a soft shadow that shows where a
// compositing manager draws translucent windows. Without one the window is cut to the chooser's
// own shape and the shadow is not drawn.
Item {
    id: content

    // The ChooserRoot this panel shows.
    required property var chooser
    // Room around the chooser for its shadow.
    readonly property real margin: 10
    readonly property alias view: view
    // The chooser's height in the panel as placed (0 before it is): the chooser is as tall as its
    // content, no taller, at the top of a panel kept taller than that by the panel's least
    // height (where its rows are where it reports them); a screen too low for it makes it
    // shorter, and its list scrolls.
    property real frameHeight: 0

    implicitWidth: view.implicitWidth + 2 * margin
    implicitHeight: view.implicitHeight + 2 * margin

    ClaySurface {
        visible: ClayEnvironment.compositing
        x: view.x - bleed
        y: view.y - bleed
        width: view.width + 2 * bleed
        height: view.height + 2 * bleed
        radius: 22
        fillColor: ClipClay.surface
        dropShadows: [{ color: Qt.rgba(0.24, 0.2, 0.15, 0.22), radius: 8, x: 0, y: 3 }]
    }

    ClipChooserView {
        id: view
        x: content.margin
        y: content.margin
        height: content.frameHeight > 0 ? Math.min(implicitHeight, content.frameHeight) : implicitHeight
        items: content.chooser.rows
        selectedID: content.chooser.model.selectedID
        keyboardScrollID: content.chooser.model.keyboardScrollID
        held: content.chooser.model.held
        query: content.chooser.model.query
        showSaved: content.chooser.model.showSaved
        status: content.chooser.model.status
        deliveryRowID: content.chooser.model.deliveryRowID
        deliveryLabel: content.chooser.model.deliveryLabel
        deliveryFading: content.chooser.model.deliveryFading
        shortcutLabel: content.chooser.model.shortcutLabel
        canPreview: content.chooser.canPreview
        canOpenSettings: content.chooser.canOpenSettings

        onHover: id => content.chooser.hover(id)
        onChoose: id => content.chooser.choose(id)
        onSave: id => content.chooser.save(id)
        onPreview: id => content.chooser.preview(id)
        onEdit: id => content.chooser.edit(id)
        onClose: content.chooser.close()
        onOpenSettings: content.chooser.openSettings()
        onQueryEdited: query => content.chooser.editQuery(query)
        onShowSavedEdited: showSaved => content.chooser.editShowSaved(showSaved)
        onFrames: frames => content.chooser.reportFrames(frames)
    }

    // A new opening: no row keeps keyboard focus from the last one, the pointer is over no row
    // until it moves, frames are reported afresh.
    function appear() {
        view.keyboardFocusID = ""
        view.pointerRowID = ""
        view.scrollToTop()
        view.lastFrames = ""
        view.forceActiveFocus()
    }
    function layoutNow() { view.layoutNow() }
    // The pointer really moved to (x, y) in the window.
    function pointerMovedTo(x, y) { view.pointerMovedTo(x - view.x, y - view.y) }
}
