import QtQuick
import Tovren.Family
import Tovren.Wheel

// The radial wheel of one hold gesture: a clay disc with four petals (north, east, south, west),
// a hub in the middle, a settings cog beyond the lower-left rim, and a tooltip that names the
// chosen action after a pause. It is a picture of its presentation's policy and selection: the
// owner turns the pointer into a selection, the view only highlights it and animates the change.
// It takes no pointer input; `select` is reached only through assistive technologies.
//
// The item is the wheel's d × d square; the cog and the tooltip reach outside it, so its host
// leaves room around it (WheelPresentationView). Every surface is an opaque gradient with
// shadows: nothing here needs a compositing manager except the shadows outside the disc.
Item {
    id: root

    required property WheelPresentation presentation
    signal select(string action)

    readonly property real d: presentation.diameter
    readonly property real hubRadius: presentation.hubRadius
    readonly property bool reduceMotion: ClayEnvironment.reduceMotion
    readonly property alias hub: hub
    readonly property alias cog: cog
    readonly property alias tooltip: tip
    readonly property alias petals: petals
    // The parts that are drawn solid, in this item's coordinates: what a window without a
    // compositing manager is cut to.
    readonly property var shapes: {
        const list = [
            { x: 0, y: 0, width: d, height: d, radius: d / 2 },
            { x: cog.x, y: cog.y, width: cog.width, height: cog.height, radius: cog.width / 2 }
        ]
        if (tip.shown)
            list.push({ x: tip.x, y: tip.y, width: tip.width, height: tip.height, radius: tip.height / 2 })
        return list
    }

    readonly property color shadowColor: ClayPalette.clayShadow
    readonly property var raisedShadows: [
        { color: Qt.rgba(shadowColor.r, shadowColor.g, shadowColor.b, 0.35), radius: 1.5, x: 3, y: 3 },
        { color: Qt.rgba(1, 1, 1, 0.95), radius: 1, x: -2, y: -2 }
    ]
    readonly property var highlightStops: ["#DF7B5C", "#D9643F"]

    width: d
    height: d

    // One timing for everything a petal changes: a short overshoot, or a plain ease-out with
    // Reduce Motion.
    component PetalAnimation: NumberAnimation {
        readonly property bool reduced: ClayEnvironment.reduceMotion
        duration: reduced ? 170 : 340
        easing.type: reduced ? Easing.OutQuad : Easing.BezierSpline
        easing.bezierCurve: [0.34, 1.56, 0.64, 1.0, 1, 1]
    }

    Accessible.role: Accessible.Grouping
    Accessible.name: qsTr("Hold actions")

    // The disc.
    ClaySurface {
        anchors.fill: parent
        anchors.margins: -bleed
        shape: ClaySurface.Circle
        fillStops: ["#EBE6DF", "#E1DBD3"]
        dropShadows: [{ color: Qt.rgba(root.shadowColor.r, root.shadowColor.g, root.shadowColor.b, 0.45),
                        radius: 15, x: 14, y: 14 }]
    }

    Repeater {
        id: petals
        model: 4

        delegate: Item {
            id: petal

            required property int index
            readonly property string region: ["north", "east", "south", "west"][index]
            readonly property string action: root.presentation.petalActions[index]
            readonly property bool blank: action === "cancel"
            readonly property bool selected: !blank && root.presentation.selectedRegion === region
            readonly property point anchor: root.presentation.rimAnchor(index)
            readonly property point iconOffset: root.presentation.iconOffset(index)
            readonly property alias highlight: highlight
            readonly property alias glyph: glyph
            readonly property alias body: body

            anchors.fill: parent

            Accessible.role: Accessible.Button
            Accessible.name: root.presentation.label(action)
            Accessible.ignored: blank
            Accessible.onPressAction: if (!blank) root.select(action)

            // Both layers grow about the middle of the outer rim, so the rim stays in place and
            // the petal swells toward the hub and sideways.
            Item {
                id: body
                anchors.fill: parent
                property real grow: petal.selected && !root.reduceMotion ? 1.06 : 1
                transform: Scale {
                    origin.x: petal.anchor.x * root.d
                    origin.y: petal.anchor.y * root.d
                    xScale: body.grow
                    yScale: body.grow
                }
                Behavior on grow { PetalAnimation { } }

                FamilyPetalShape {
                    disc: root.d
                    angle: root.presentation.petalAngle(petal.index)
                    hubRadius: root.hubRadius
                    fillStops: ["#EDE8E1", "#E3DED6"]
                    shadows: true
                }
                FamilyPetalShape {
                    id: highlight
                    disc: root.d
                    angle: root.presentation.petalAngle(petal.index)
                    hubRadius: root.hubRadius
                    fillStops: root.highlightStops
                    opacity: petal.selected ? 1 : 0
                    // Unseen, it is not drawn either: the wheel's first frame paints only what shows.
                    visible: opacity > 0
                    Behavior on opacity { PetalAnimation { } }
                }
            }

            ClayWheelIcon {
                id: glyph
                visible: !petal.blank
                action: petal.action
                size: root.presentation.petalGlyphSize
                width: size
                height: size
                x: (root.d - size) / 2 + petal.iconOffset.x
                y: (root.d - size) / 2 + petal.iconOffset.y
                color: petal.selected ? "white" : "#6E6458"
                scale: petal.selected && !root.reduceMotion ? 1.14 : 1
                Behavior on scale { PetalAnimation { } }
                Behavior on color { ColorAnimation {
                    duration: root.reduceMotion ? 170 : 340
                    easing.type: Easing.OutQuad
                } }
            }
        }
    }

    Item {
        id: hub

        readonly property bool active: root.presentation.selectedRegion === "center"
                                       && root.presentation.selectedAction !== "cancel"
        readonly property alias highlight: hubHighlight
        readonly property alias glyph: hubGlyph

        width: 2 * root.hubRadius
        height: width
        anchors.centerIn: parent
        scale: root.presentation.selectedRegion === "outside" && !root.reduceMotion ? 0.94 : 1
        Behavior on scale { NumberAnimation { duration: 170; easing.type: Easing.OutQuad } }

        Accessible.role: Accessible.Button
        Accessible.name: root.presentation.selectedLabel
        Accessible.onPressAction: root.select(root.presentation.selectedAction)

        ClaySurface {
            anchors.fill: parent
            anchors.margins: -bleed
            shape: ClaySurface.Circle
            fillColor: "#E9E4DD"
            dropShadows: root.raisedShadows
        }
        ClaySurface {
            id: hubHighlight
            anchors.fill: parent
            shape: ClaySurface.Circle
            fillStops: root.highlightStops
            opacity: hub.active ? 1 : 0
            visible: opacity > 0
            Behavior on opacity { NumberAnimation { duration: 170; easing.type: Easing.OutQuad } }
        }
        // The hub previews the chosen action of any region, and the cross while nothing is.
        ClayWheelIcon {
            id: hubGlyph
            anchors.centerIn: parent
            action: root.presentation.selectedAction
            size: root.presentation.hubGlyphSize
            width: size
            height: size
            color: hub.active ? "white" : ClayPalette.accent
            Behavior on color { ColorAnimation { duration: 170; easing.type: Easing.OutQuad } }
        }
    }

    Item {
        id: cog

        readonly property bool chosen: root.presentation.selectedRegion === "settingsCog"

        // A fixed size, whatever the wheel's: the cog is a small button beside it.
        width: 32
        height: 32
        x: root.d / 2 - 0.46 * root.d - width / 2
        y: root.d / 2 + 0.46 * root.d - height / 2
        // Faded while not chosen. Without a compositing manager a see-through cog would show the
        // window's black backing, so the cog stays solid there and only its glyph fades.
        readonly property real faded: chosen ? 1 : 0.35
        opacity: ClayEnvironment.compositing ? faded : 1
        scale: chosen && !root.reduceMotion ? 1.08 : 1
        Behavior on opacity { NumberAnimation { duration: 120; easing.type: Easing.OutQuad } }
        Behavior on scale { NumberAnimation { duration: 120; easing.type: Easing.OutQuad } }

        Accessible.role: Accessible.Button
        Accessible.name: qsTr("Settings")
        Accessible.onPressAction: root.select("settings")

        Rectangle {
            anchors.fill: parent
            radius: width / 2
            color: ClayPalette.claySurface
        }
        Image {
            anchors.centerIn: parent
            width: 16
            height: 16
            source: "icons/gearshape.svg"
            sourceSize: Qt.size(32, 32)
            smooth: true
            opacity: ClayEnvironment.compositing ? 1 : cog.faded
            Behavior on opacity { NumberAnimation { duration: 120; easing.type: Easing.OutQuad } }
        }
    }

    Item {
        id: tip

        readonly property bool shown: root.presentation.tooltipShown
        readonly property alias text: tipText.text

        width: tipText.implicitWidth + 20
        height: tipText.implicitHeight + 10
        x: (root.d - width) / 2 + root.presentation.tipOffset.x
        y: (root.d - height) / 2 + root.presentation.tipOffset.y
        opacity: 0
        visible: opacity > 0
        Accessible.ignored: true

        // It comes with a short fade and goes at once.
        onShownChanged: {
            if (shown) {
                fadeIn.restart()
            } else {
                fadeIn.stop()
                opacity = 0
            }
        }
        NumberAnimation {
            id: fadeIn
            target: tip
            property: "opacity"
            to: 1
            duration: 180
            easing.type: Easing.OutQuad
        }

        ClaySurface {
            anchors.fill: parent
            anchors.margins: -bleed
            shape: ClaySurface.Capsule
            fillColor: ClayPalette.claySurface
            dropShadows: [{ color: Qt.rgba(root.shadowColor.r, root.shadowColor.g, root.shadowColor.b, 0.25),
                            radius: 3, x: 0, y: 2 }]
        }
        Text {
            id: tipText
            anchors.centerIn: parent
            text: root.presentation.tooltip
            font.pixelSize: 11
            font.weight: Font.Medium
            color: ClayPalette.quillvoxInk
        }
    }
}
