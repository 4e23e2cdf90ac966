import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtQuick.Shapes
import QtQuick.Templates as T
import Tovren.Family
import Quillvox.Design
import Quillvox.Settings

// The speech model card: the model store's state, and the one action that fits it. It keeps
// nothing itself; every state switch of the store replaces the block at once.
Item {
    id: root

    required property LocalSpeechModelStore speech
    readonly property alias card: card
    readonly property alias downloadButton: downloadButton
    readonly property alias cancelButton: cancelButton
    readonly property alias prepareButton: prepareButton
    readonly property alias tryAgainButton: tryAgainButton
    readonly property alias progressBar: progressBar

    readonly property color muted: ClayColor.clayMuted

    implicitWidth: 300
    implicitHeight: column.implicitHeight + 20

    LocalSpeechSetupModel {
        id: card
        speech: root.speech
    }

    ColumnLayout {
        id: column
        x: 0
        y: 10
        width: root.width
        spacing: 10

        RowLayout {
            Layout.fillWidth: true
            Text {
                text: card.title
                font.pixelSize: 14 // 13.5: pixel sizes are whole
                font.weight: Font.DemiBold
                color: ClayColor.quillvoxInk
            }
            Item { Layout.fillWidth: true }
            SettingsSymbol {
                objectName: "readyMark"
                visible: card.ready
                name: "checkmark.circle.fill"
                color: ClayColor.quillvoxMint
                implicitWidth: 16
                implicitHeight: 16
            }
        }

        // missing, installed, ready and failed: the state's text.
        Text {
            objectName: "stateText"
            Layout.fillWidth: true
            visible: card.stateName !== "downloading" && card.stateName !== "preparing"
            text: card.text
            wrapMode: Text.Wrap
            font.pixelSize: 12
            color: root.muted
        }

        T.ProgressBar {
            id: progressBar
            Layout.fillWidth: true
            visible: card.stateName === "downloading"
            from: 0
            to: 1
            value: card.progress
            implicitHeight: 8
            Accessible.name: qsTr("Speech model download")

            background: ClaySurface {
                shape: ClaySurface.Capsule
                fillColor: Qt.rgba(224 / 255, 217 / 255, 208 / 255, 1)
                innerShadows: [
                    { color: Qt.rgba(0, 0, 0, 0.17), radius: 2, x: 1.5, y: 1.5 },
                    { color: Qt.rgba(1, 1, 1, 0.8), radius: 1, x: -1, y: -1 }
                ]
            }
            contentItem: Item {
                ClaySurface {
                    visible: progressBar.position > 0
                    width: Math.max(progressBar.height, progressBar.position * parent.width)
                    height: parent.height
                    shape: ClaySurface.Capsule
                    fillColor: ClayColor.quillvoxViolet
                }
            }
        }

        RowLayout {
            Layout.fillWidth: true
            visible: card.stateName === "downloading"
            Text {
                text: card.text
                font.pixelSize: 12
                color: root.muted
            }
            Item { Layout.fillWidth: true }
            FamilyClayButtonStyle {
                id: cancelButton
                text: qsTr("Cancel")
                onClicked: card.cancel()
            }
        }

        RowLayout {
            Layout.fillWidth: true
            visible: card.stateName === "preparing"
            // A small spinner: three quarters of a ring turning.
            Item {
                objectName: "spinner"
                implicitWidth: 16
                implicitHeight: 16
                Accessible.role: Accessible.Animation
                Accessible.name: qsTr("Preparing")
                Shape {
                    anchors.fill: parent
                    RotationAnimation on rotation {
                        running: card.stateName === "preparing"
                        from: 0
                        to: 360
                        duration: 900
                        loops: Animation.Infinite
                    }
                    ShapePath {
                        strokeColor: root.muted
                        strokeWidth: 2
                        fillColor: "transparent"
                        capStyle: ShapePath.RoundCap
                        PathAngleArc { centerX: 8; centerY: 8; radiusX: 6.5; radiusY: 6.5; startAngle: 0; sweepAngle: 270 }
                    }
                }
            }
            Text {
                text: card.text
                font.pixelSize: 12
                color: root.muted
            }
        }

        FamilyClayButtonStyle {
            id: prepareButton
            visible: card.stateName === "installed"
            text: qsTr("Prepare speech")
            onClicked: card.prepare()
        }

        RowLayout {
            spacing: 8
            visible: card.stateName === "missing" || card.stateName === "failed"
            FamilyClayButtonStyle {
                id: tryAgainButton
                visible: card.stateName === "failed" && card.canTryAgain
                text: qsTr("Try again")
                onClicked: card.prepare()
            }
            FamilyClayButtonStyle {
                id: downloadButton
                text: card.downloadLabel
                onClicked: card.download()
            }
        }

        Text {
            Layout.fillWidth: true
            text: card.footer
            wrapMode: Text.Wrap
            font.pixelSize: 11
            color: root.muted
        }
    }
}
