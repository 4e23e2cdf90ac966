import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tovren.Family
import Stashwell.UI

// One clip whole: its picture, its text to read and select, or, when editing a text-like clip,
// an editor whose text "Save copy" hands over. The edits live here until then; the buttons below
// act through the root and the outcome shows in the program's status line.
Rectangle {
    id: view

    // The window's root (DetailRoot): the clip's values and copy(), save(text), saveAsset(),
    // remove().
    required property QtObject root
    property string text: root.text

    readonly property alias editor: editor
    readonly property alias reader: reader
    readonly property alias picture: picture
    readonly property alias fileNote: fileNote
    readonly property alias hiddenNote: hiddenNote
    readonly property alias deleteButton: deleteButton
    readonly property alias assetButton: assetButton
    readonly property alias copyButton: copyButton
    readonly property alias gifNote: gifNote
    readonly property alias saveButton: saveButton

    implicitWidth: 600
    implicitHeight: 440
    color: ClipClay.surface
    palette.buttonText: ClipClay.ink

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 24
        spacing: 18

        RowLayout {
            Layout.fillWidth: true
            Text {
                text: view.root.title
                font.pixelSize: 20
                font.weight: Font.DemiBold
                color: ClipClay.ink
            }
            Item { Layout.fillWidth: true }
            Text {
                text: view.root.source
                font.pixelSize: 12
                color: ClipClay.secondary
            }
        }

        ClipPicture {
            id: picture
            visible: view.root.body === "image"
            Layout.fillWidth: true
            Layout.fillHeight: true
            image: visible ? view.root.image : undefined
        }

        Rectangle {
            visible: view.root.body === "editor"
            Layout.fillWidth: true
            Layout.fillHeight: true
            radius: 12
            color: ClipClay.card
            ScrollView {
                anchors.fill: parent
                anchors.margins: 12
                // Only the body that shows holds the text: laying out a long text is the main
                // thread's work, and a hidden editor would do it for nothing.
                TextArea {
                    id: editor
                    text: view.root.body === "editor" ? view.root.text : ""
                    onTextChanged: if (view.root.body === "editor") view.text = text
                    font.pixelSize: 14
                    font.family: view.root.monospaced ? "monospace" : Qt.application.font.family
                    color: ClipClay.ink
                    wrapMode: TextEdit.Wrap
                    selectByMouse: true
                    background: null
                    padding: 0
                }
            }
        }

        ScrollView {
            visible: view.root.body === "text"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            // The text scrolls in a flickable of its own, whose content is exactly the text's
            // wrapped height: the scroll view would size its content from its only child's natural
            // size, which for a text means laying all of it out unwrapped beside every layout at
            // the width it is read at, and which it does not follow once the text comes.
            Flickable {
                id: readerArea
                contentWidth: width
                contentHeight: reader.height
                boundsBehavior: Flickable.StopAtBounds
                // The text comes once the width is known: set before, it would be laid out a word
                // to a line and then again at the final width.
                TextEdit {
                    id: reader
                    width: readerArea.width
                    text: view.root.body === "text" && width > 0 ? view.root.text : ""
                    readOnly: true
                    selectByMouse: true
                    wrapMode: TextEdit.Wrap
                    font.pixelSize: 14
                    font.family: view.root.monospaced ? "monospace" : Qt.application.font.family
                    color: ClipClay.ink
                }
            }
        }

        // How much of a long text the reader leaves out.
        Text {
            id: hiddenNote
            visible: text.length > 0
            Layout.fillWidth: true
            text: view.root.hiddenNote
            textFormat: Text.PlainText
            font.pixelSize: 12
            color: ClipClay.secondary
            wrapMode: Text.Wrap
        }

        Text {
            id: fileNote
            visible: text.length > 0
            Layout.fillWidth: true
            text: view.root.fileNote
            font.pixelSize: 12
            color: ClipClay.secondary
            wrapMode: Text.Wrap
        }

        RowLayout {
            Layout.fillWidth: true
            AbstractButton {
                id: deleteButton
                text: "Delete"
                Accessible.role: Accessible.Button
                Accessible.name: text
                contentItem: Text {
                    text: deleteButton.text
                    font.pixelSize: 13
                    color: "#FF3B30"
                }
                onClicked: view.root.remove()
            }
            Item { Layout.fillWidth: true }
            ClipClayButtonStyle {
                id: assetButton
                visible: view.root.canSaveAsset
                text: "Save file as asset"
                onClicked: view.root.saveAsset()
            }
            ClipClayButtonStyle {
                id: copyButton
                visible: view.root.canCopy
                text: "Copy"
                onClicked: view.root.copy()
            }
            Text {
                id: gifNote
                visible: !view.root.canCopy
                text: "Select this GIF from Stashwell to insert it."
                font.pixelSize: 12
                color: ClipClay.secondary
            }
            ClipClayButtonStyle {
                id: saveButton
                visible: view.root.canSaveCopy
                text: "Save copy"
                onClicked: view.root.save(view.text)
            }
        }
    }
}
