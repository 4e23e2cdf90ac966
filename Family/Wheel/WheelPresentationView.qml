import QtQuick
import Tovren.Wheel

// The wheel as a panel shows it: the wheel view centred in a square of its diameter plus 200
// points, which leaves room for the cog, the tooltip and the shadows around the disc.
Item {
    id: root

    required property WheelPresentation presentation
    readonly property alias wheel: wheel
    // The solid parts in this item's coordinates, for a window without a compositing manager.
    readonly property var shapes: wheel.shapes.map(s => ({ x: s.x + wheel.x, y: s.y + wheel.y,
                                                           width: s.width, height: s.height,
                                                           radius: s.radius }))

    width: presentation.diameter + 200
    height: width

    FamilyWheelView {
        id: wheel
        anchors.centerIn: parent
        presentation: root.presentation
    }
}
