import QtQuick
import QtQuick.Layouts
import Tovren.Family
import Stashwell.UI

// The first-run window: what the program does in one sentence, the three steps of the hold,
// where copies stay, and the two buttons. It shows the access state of the moment it was made.
Rectangle {
    id: view

    // The window's root (WelcomeRoot): `accessReady`, `enablePaste()`, `finish()`.
    required property QtObject root

    readonly property alias enableButton: enableButton
    readonly property alias continueButton: continueButton
    readonly property alias steps: steps

    implicitWidth: 420
    implicitHeight: column.implicitHeight + 2 * column.y
    color: ClipClay.surface
    palette.buttonText: ClipClay.ink

    // The window is 420 × 340. This desktop's fonts and controls are taller than the ones the
    // layout was drawn for, and the sentence wraps: the rows stand closer, and the margin above
    // and below is smaller, so that all of it fits without the window growing.
    ColumnLayout {
        id: column
        x: 30
        y: 24
        width: 360
        spacing: 11

        ClipMark { size: 58 }
        Text {
            text: "Stashwell"
            font.pixelSize: 27
            font.weight: Font.DemiBold
            color: ClipClay.ink
        }
        Text {
            Layout.fillWidth: true
            text: "Copy a few things. Pick them from your wheel."
            font.pixelSize: 16
            lineHeight: 20
            lineHeightMode: Text.FixedHeight
            wrapMode: Text.Wrap
            color: ClipClay.ink
        }
        Rectangle {
            Layout.fillWidth: true
            implicitHeight: steps.implicitHeight + 28
            radius: 12
            color: ClipClay.well
            Row {
                id: steps
                anchors.centerIn: parent
                spacing: 12
                component Step: Row {
                    property string symbol
                    property alias label: text.text
                    spacing: 5
                    ClipSymbol {
                        visible: parent.symbol.length > 0
                        anchors.verticalCenter: parent.verticalCenter
                        width: 13; height: 13; size: 13
                        name: parent.symbol
                        color: ClipClay.ink
                    }
                    Text {
                        id: text
                        font.pixelSize: 12
                        font.weight: Font.Medium
                        color: ClipClay.ink
                    }
                }
                component Arrow: ClipSymbol {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 12; height: 12; size: 12
                    name: "arrow.right"
                    color: ClipClay.secondary
                }
                Step { symbol: "cursorarrow"; label: "Hold" }
                Arrow {}
                Step { symbol: "square.stack"; label: "Choose" }
                Arrow {}
                Step { label: "Release" }
            }
        }
        Text {
            Layout.fillWidth: true
            text: "Recent copies stay on this computer. Pause capture or clear history whenever you like."
            font.pixelSize: 12
            lineHeight: 15
            lineHeightMode: Text.FixedHeight
            wrapMode: Text.Wrap
            color: ClipClay.secondary
        }
        RowLayout {
            Layout.fillWidth: true
            ClipClayButtonStyle {
                id: enableButton
                visible: !view.root.accessReady
                text: "Enable paste access"
                onClicked: view.root.enablePaste()
            }
            Item { Layout.fillWidth: true }
            ClipClayButtonStyle {
                id: continueButton
                text: view.root.accessReady ? "Open Stashwell" : "Continue"
                onClicked: view.root.finish()
            }
        }
    }
}
