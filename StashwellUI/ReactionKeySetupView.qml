import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The "GIF Connection" window's content: connect a KLIPY key, or, with one stored, change or
// disconnect it. The typed key lives only in the masked field and is emptied whenever the
// window goes.
Item {
    id: view

    // The ReactionKeySetup this window shows.
    required property var setup
    readonly property bool entry: !setup.connected || setup.changingKey
    readonly property alias keyField: keyField

    implicitWidth: 420
    implicitHeight: 300

    // The window is hidden or closed: no typed key stays behind.
    function disappear() { keyField.text = "" }

    Connections {
        target: view.setup
        function onKeySaved() { keyField.text = "" }
    }

    ColumnLayout {
        x: 24
        y: 24
        width: 380
        spacing: 14

        Label {
            text: view.setup.connected ? "Connected" : "Connect GIF search"
            font.pixelSize: 15
            font.weight: Font.DemiBold
        }
        Label {
            visible: !view.entry
            text: "KLIPY search is connected on this computer."
            font.pixelSize: 13
        }
        RowLayout {
            visible: !view.entry
            Layout.fillWidth: true
            Button { text: "Change key"; onClicked: view.setup.changeKey() }
            Button { text: "Disconnect"; onClicked: view.setup.disconnectKey() }
            Item { Layout.fillWidth: true }
            Button { text: "Done"; onClicked: view.setup.finish() }
        }
        Label {
            visible: view.entry
            Layout.fillWidth: true
            wrapMode: Text.WordWrap
            text: "Enter your KLIPY API key. It stays in this computer\u2019s keyring. Searches and an anonymous identifier are sent to KLIPY."
            font.pixelSize: 13
        }
        TextField {
            id: keyField
            visible: view.entry
            Layout.fillWidth: true
            echoMode: TextInput.Password
            placeholderText: "KLIPY API key"
            Accessible.name: "KLIPY API key"
            // Return does not connect: the key is sent only by the button.
            Keys.onReturnPressed: event => event.accepted = true
        }
        RowLayout {
            visible: view.entry
            Layout.fillWidth: true
            Button {
                text: "Cancel"
                onClicked: {
                    keyField.text = ""
                    view.setup.finish()
                }
            }
            Item { Layout.fillWidth: true }
            Button {
                text: "Connect"
                enabled: keyField.text.trim() !== ""
                onClicked: view.setup.connectKey(keyField.text)
            }
        }
        Label {
            visible: view.setup.error !== ""
            text: view.setup.error
            font.pixelSize: 11
            color: "#c0392b"
        }
    }
}
