import QtQuick
import Tovren.Family
import Quillvox.Design

// A section of the dictation settings; `badge` adds "Shared with Snaprill" to the title.
FamilySettingsSection {
    property bool badge: false

    badgeText: badge ? qsTr("Shared with Snaprill") : ""
    badgeColor: Qt.rgba(ClayColor.clayMuted.r, ClayColor.clayMuted.g, ClayColor.clayMuted.b, 0.6)
}
