import QtQuick

// A transparent strip by which a frameless panel is dragged: once a press on it moves past the
// drag threshold, the move is handed to the window manager, even while the panel is not focused.
// A click that does not move stays a click: a move begun at a press would be left running by the
// window manager when the button is already up by the time it starts, and it would then take the
// keys. It never takes the keyboard focus.
MouseArea {
    id: root

    readonly property bool dragging: pressed
    property point pressedAt
    property bool moving: false
    acceptedButtons: Qt.LeftButton
    cursorShape: pressed ? Qt.ClosedHandCursor : Qt.OpenHandCursor
    onPressed: mouse => {
        root.pressedAt = Qt.point(mouse.x, mouse.y)
        root.moving = false
    }
    onPositionChanged: mouse => {
        if (root.moving || !root.pressed)
            return
        if (Math.abs(mouse.x - root.pressedAt.x) < Qt.styleHints.startDragDistance
            && Math.abs(mouse.y - root.pressedAt.y) < Qt.styleHints.startDragDistance)
            return
        const window = root.Window.window
        if (window && window.startSystemMove())
            root.moving = true
    }
}
