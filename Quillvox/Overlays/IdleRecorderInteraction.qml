import QtQuick
import Quillvox.Overlays

// The mouse bridge over a region of an overlay view, as assistive technologies see it: one
// button named by its label, with the help that goes with the label, pressed by `clicked`.
InteractionView {
    id: root

    Accessible.role: Accessible.Button
    Accessible.name: root.label
    Accessible.description: root.help
    Accessible.onPressAction: root.clicked()
}
