#pragma once

#include <QColor>
#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace Family {

// The three colours the wheel draws with besides its own gradients. The dictation program's
// design system has colours of the same names and values; both programs' wheels come out alike.
struct ClayPalette {
    static QColor quillvoxInk(); // 3F3A33: the cog's symbol, the tooltip's text
    static QColor claySurface(); // E6E1DA: the cog's disc, the tooltip's capsule
    static QColor clayShadow(); // 96846E: every shadow of the wheel, at partial opacity
    // The accent of the hub's glyph while the hub is not chosen, and of both programs' rings.
    static QColor accent(); // D9643F
};

// The palette for QML, as the singleton `ClayPalette`.
class ClayPaletteObject : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(ClayPalette)
    QML_SINGLETON
    Q_PROPERTY(QColor quillvoxInk READ quillvoxInk CONSTANT)
    Q_PROPERTY(QColor claySurface READ claySurface CONSTANT)
    Q_PROPERTY(QColor clayShadow READ clayShadow CONSTANT)
    Q_PROPERTY(QColor accent READ accent CONSTANT)

public:
    using QObject::QObject;

    QColor quillvoxInk() const { return ClayPalette::quillvoxInk(); }
    QColor claySurface() const { return ClayPalette::claySurface(); }
    QColor clayShadow() const { return ClayPalette::clayShadow(); }
    QColor accent() const { return ClayPalette::accent(); }
};

} // namespace Family
