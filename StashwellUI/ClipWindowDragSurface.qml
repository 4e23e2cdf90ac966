import QtQuick

// A transparent strip by which a frameless panel is dragged: a press anywhere on it hands the
// move to the window manager, with the same press, even while the panel is not focused. It never
// takes the keyboard focus.
MouseArea {
    id: root

    readonly property bool dragging: pressed
    acceptedButtons: Qt.LeftButton
    cursorShape: pressed ? Qt.ClosedHandCursor : Qt.OpenHandCursor
    onPressed: mouse => {
        const window = root.Window.window
        if (window)
            window.startSystemMove()
    }
}
