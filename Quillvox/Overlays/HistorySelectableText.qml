import QtQuick
import Quillvox.Overlays

// The reader's transcript: plain text that can be selected and copied (Ctrl+C) but not edited,
// wrapped at the view's width and scrolled when longer. The selection goes to `selectionEdited`;
// a new `thoughtID` starts afresh (top of the text, nothing selected).
Flickable {
    id: root

    property string thoughtID
    property string text
    property real fontSize: 14
    property color ink: "white"
    property real lineHeightMultiple: 0
    property ThoughtsPanelController panel: null
    readonly property alias edit: edit
    signal selectionEdited(string text)
    // A press in the text wants the keyboard, for the copy key.
    signal keysWanted()

    contentWidth: width
    contentHeight: edit.height
    clip: true
    boundsBehavior: Flickable.StopAtBounds
    interactive: false

    onThoughtIDChanged: {
        edit.deselect()
        contentY = 0
    }

    WheelHandler {
        onWheel: (event) => {
            const limit = Math.max(0, root.contentHeight - root.height)
            root.contentY = Math.max(0, Math.min(limit, root.contentY - event.angleDelta.y / 2))
        }
    }

    TextEdit {
        id: edit
        width: root.width
        text: root.text
        textFormat: TextEdit.PlainText
        readOnly: true
        selectByMouse: true
        selectByKeyboard: true
        persistentSelection: true
        wrapMode: TextEdit.Wrap
        font.pixelSize: root.fontSize
        color: root.ink
        selectionColor: Qt.rgba(208 / 255, 170 / 255, 135 / 255, 0.45)
        selectedTextColor: root.ink
        Accessible.role: Accessible.StaticText
        Accessible.name: qsTr("Thought text")

        function restyle() {
            if (root.panel)
                root.panel.styleReaderText(edit.textDocument, root.lineHeightMultiple, root.fontSize)
        }
        onTextChanged: restyle()
        onFontChanged: restyle()
        Component.onCompleted: restyle()
        onSelectedTextChanged: root.selectionEdited(edit.selectedText)
        onCursorRectangleChanged: {
            // Keeps a selection dragged past the edge in view.
            if (cursorRectangle.y < root.contentY)
                root.contentY = Math.max(0, cursorRectangle.y)
            else if (cursorRectangle.y + cursorRectangle.height > root.contentY + root.height)
                root.contentY = Math.min(Math.max(0, root.contentHeight - root.height),
                    cursorRectangle.y + cursorRectangle.height - root.height)
        }
        // The copy key needs the keyboard, which the panel takes on a press in the text.
        PointHandler {
            onActiveChanged: if (active) root.keysWanted()
        }
        Keys.onPressed: (event) => {
            if (event.matches(StandardKey.Copy) && root.panel) {
                root.panel.copySelection()
                event.accepted = true
            }
        }
    }

    Connections {
        target: root
        function onLineHeightMultipleChanged() { edit.restyle() }
    }

}
