import QtQuick
import Stashwell.UI

// A row's picture: its thumbnail scaled to fit 3 points inside a rounded well, or the symbol of
// its kind. The row sets the size. Decoration: the row says in words what the clip is.
Item {
    id: root

    required property string kind
    property var thumbnail
    property bool hasThumbnail: false
    readonly property alias picture: picture
    readonly property alias symbol: symbol

    Accessible.ignored: true

    function symbolFor(kind) {
        switch (kind) {
        case "code": return "curlybraces"
        case "image": return "photo"
        case "file": return "doc"
        case "link": return "link"
        default: return "text.alignleft"
        }
    }

    Rectangle {
        anchors.fill: parent
        radius: 9
        color: ClipClay.well
    }
    ClipPicture {
        id: picture
        anchors.fill: parent
        anchors.margins: 3
        visible: root.hasThumbnail
        image: root.thumbnail
        radius: 6
    }
    ClipSymbol {
        id: symbol
        anchors.centerIn: parent
        visible: !root.hasThumbnail
        size: 22
        name: root.symbolFor(root.kind)
        color: ClipClay.accent
    }
}
