import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtQuick.Templates as T
import Tovren.Family
import Stashwell.UI

// One row of the chooser: the clip's picture and words as a button that pastes it, the actions
// menu of a latched chooser, the delivery label of the last paste, and the highlight of the
// selection or of keyboard focus. The row keeps no state; it shows the chooser's inputs.
Item {
    id: row

    // The chooser view whose inputs and callbacks the row uses.
    required property Item view
    required property string rowId
    required property string kind
    required property string title
    required property string text
    required property string source
    required property string detail
    required property var thumbnail
    required property bool hasThumbnail
    required property bool isSaved
    required property bool isAvailable

    readonly property bool highlighted: (view.selectedID !== "" && view.selectedID === rowId)
        || view.keyboardFocusID === rowId
    readonly property bool showsDelivery: view.deliveryRowID !== "" && view.deliveryRowID === rowId
        && view.deliveryLabel !== ""
    readonly property string metaText: !isAvailable ? "Unavailable"
        : [source, detail].filter(part => part.length > 0).join(" · ")
    readonly property alias pasteButton: pasteButton
    readonly property alias menuButton: menuButton
    readonly property alias menu: menu
    readonly property alias deliveryBadge: deliveryBadge
    readonly property alias returnMark: returnMark
    readonly property alias mainText: mainText
    readonly property alias background: surface

    height: view.rowHeight
    opacity: isAvailable ? 1 : 0.6

    Accessible.role: Accessible.ListItem
    Accessible.name: [title, text, source].filter(part => part.length > 0).join(", ")
    Accessible.selectable: true
    Accessible.selected: highlighted

    ClaySurface {
        id: surface
        anchors.fill: parent
        anchors.margins: -bleed
        radius: 13
        fillColor: row.highlighted ? ClipClay.selected : ClipClay.card
        borderWidth: 1
        borderColor: row.highlighted ? ClipClay.alpha(ClipClay.accent, 0.68) : Qt.rgba(1, 1, 1, 0.65)
        dropShadows: [{ color: ClipClay.alpha(ClipClay.shadow, row.highlighted ? 0.1 : 0.17), radius: 2, x: 1, y: 2 }]
    }

    RowLayout {
        anchors.fill: parent
        spacing: 0

        T.AbstractButton {
            id: pasteButton
            Layout.fillWidth: true
            Layout.fillHeight: true
            enabled: row.isAvailable
            focusPolicy: Qt.TabFocus
            leftPadding: 10
            rightPadding: 8
            Accessible.role: Accessible.Button
            Accessible.name: row.Accessible.name
            Accessible.description: row.isAvailable ? "Paste clip" : "Content unavailable"
            onClicked: {
                if (row.isAvailable)
                    row.view.choose(row.rowId)
            }
            onActiveFocusChanged: {
                if (activeFocus)
                    row.view.keyboardFocusID = row.rowId
                else if (row.view.keyboardFocusID === row.rowId)
                    row.view.keyboardFocusID = ""
            }

            contentItem: RowLayout {
                spacing: 11

                ClipThumbnail {
                    Layout.preferredWidth: 54
                    Layout.preferredHeight: 58
                    kind: row.kind
                    thumbnail: row.thumbnail
                    hasThumbnail: row.hasThumbnail
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    Layout.alignment: Qt.AlignVCenter
                    spacing: 4

                    Text {
                        Layout.fillWidth: true
                        visible: row.title.length > 0
                        text: row.title
                        textFormat: Text.PlainText
                        font.pixelSize: 12
                        font.weight: Font.DemiBold
                        color: ClipClay.ink
                        elide: Text.ElideRight
                        maximumLineCount: 1
                    }
                    Text {
                        id: mainText
                        Layout.fillWidth: true
                        text: row.text
                        textFormat: Text.PlainText
                        font.pixelSize: 12
                        font.family: row.kind === "code" ? "monospace" : Qt.application.font.family
                        color: ClipClay.ink
                        wrapMode: Text.Wrap
                        elide: Text.ElideRight
                        maximumLineCount: row.title.length > 0 ? 2 : 3
                        horizontalAlignment: Text.AlignLeft
                    }
                    RowLayout {
                        Layout.fillWidth: true
                        spacing: 5
                        visible: row.isSaved || row.metaText.length > 0

                        ClipSymbol {
                            visible: row.isSaved
                            size: 10
                            name: "bookmark.fill"
                            color: ClipClay.accent
                        }
                        Text {
                            Layout.fillWidth: true
                            text: row.metaText
                            textFormat: Text.PlainText
                            font.pixelSize: 10 // 9.5
                            color: ClipClay.secondary
                            elide: Text.ElideRight
                            maximumLineCount: 1
                        }
                    }
                }
                // What a release of the button will paste, in a held chooser.
                ClipSymbol {
                    id: returnMark
                    visible: row.highlighted && row.view.held
                    Layout.alignment: Qt.AlignVCenter
                    size: 12
                    name: "arrow.turn.down.left"
                    color: ClipClay.accent
                }
            }
            background: Item {}
        }

        T.AbstractButton {
            id: menuButton
            visible: !row.view.held
            Layout.preferredWidth: 23
            Layout.preferredHeight: 44
            Layout.rightMargin: 7
            Layout.alignment: Qt.AlignVCenter
            focusPolicy: Qt.NoFocus
            Accessible.role: Accessible.ButtonMenu
            Accessible.name: "Clip actions"
            onClicked: menu.popup(menuButton, 0, menuButton.height)
            contentItem: ClipSymbol {
                size: 12
                name: "ellipsis"
                color: ClipClay.secondary
            }
            background: Item {}

            Menu {
                id: menu
                MenuItem {
                    text: row.isSaved ? "Remove from Saved" : "Save"
                    icon.source: "icons/bookmark.svg"
                    onTriggered: row.view.save(row.rowId)
                }
                MenuItem {
                    // Offered once the program can open a preview.
                    enabled: row.view.canPreview
                    visible: enabled
                    height: visible ? implicitHeight : 0
                    text: "Preview"
                    icon.source: "icons/eye.svg"
                    onTriggered: row.view.preview(row.rowId)
                }
                MenuItem {
                    enabled: row.view.canPreview && (row.kind === "text" || row.kind === "code" || row.kind === "link")
                    visible: enabled
                    height: visible ? implicitHeight : 0
                    text: "Edit"
                    icon.source: "icons/pencil.svg"
                    onTriggered: row.view.edit(row.rowId)
                }
            }
        }
    }

    // "Pasted" or "Not pasted" after a paste, clear of the menu button; clicks pass to the row.
    Rectangle {
        id: deliveryBadge
        visible: row.showsDelivery
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.rightMargin: 34
        anchors.bottomMargin: 5
        width: badgeRow.implicitWidth + 16
        height: badgeRow.implicitHeight + 8
        radius: height / 2
        color: ClipClay.surface
        opacity: row.view.deliveryFading ? 0 : 1
        Behavior on opacity {
            enabled: !row.view.reduceMotion
            NumberAnimation { duration: 180; easing.type: Easing.OutQuad }
        }

        Row {
            id: badgeRow
            anchors.centerIn: parent
            spacing: 4
            ClipSymbol {
                anchors.verticalCenter: parent.verticalCenter
                size: 10
                name: row.view.deliveryLabel === "Pasted" ? "checkmark" : "exclamationmark.circle"
                color: Qt.rgba(0.79, 0.37, 0.20, 1)
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: row.view.deliveryLabel
                textFormat: Text.PlainText
                font.pixelSize: 10
                font.weight: Font.Medium
                color: ClipClay.ink
            }
        }
    }
}
