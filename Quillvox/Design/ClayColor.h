#pragma once

#include <QColor>
#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <cstdint>

namespace Quillvox {

// The dictation program's warm clay palette and the rule that turns 0xRRGGBB into a colour.
struct ClayColor {
    // sRGB, opaque; bits 24 to 31 are ignored.
    static QColor clayHex(uint32_t rgb);

    static QColor quillvoxInk(); // primary text and glyph ink
    static QColor quillvoxViolet(); // the accent (an orange-red, whatever its name says)
    static QColor quillvoxAmber(); // "not ready yet" status
    static QColor quillvoxMint(); // ready and granted marks
    static QColor claySurface(); // the wheel's body, clay backgrounds
    static QColor clayMuted(); // secondary text
    static QColor clayShadow(); // the dark lower-right shadow of raised clay
};

// The palette for QML, as the singleton `ClayColor`.
class ClayColorObject : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(ClayColor)
    QML_SINGLETON
    Q_PROPERTY(QColor quillvoxInk READ quillvoxInk CONSTANT)
    Q_PROPERTY(QColor quillvoxViolet READ quillvoxViolet CONSTANT)
    Q_PROPERTY(QColor quillvoxAmber READ quillvoxAmber CONSTANT)
    Q_PROPERTY(QColor quillvoxMint READ quillvoxMint CONSTANT)
    Q_PROPERTY(QColor claySurface READ claySurface CONSTANT)
    Q_PROPERTY(QColor clayMuted READ clayMuted CONSTANT)
    Q_PROPERTY(QColor clayShadow READ clayShadow CONSTANT)

public:
    using QObject::QObject;

    Q_INVOKABLE QColor clayHex(uint rgb) const { return ClayColor::clayHex(rgb); }
    QColor quillvoxInk() const { return ClayColor::quillvoxInk(); }
    QColor quillvoxViolet() const { return ClayColor::quillvoxViolet(); }
    QColor quillvoxAmber() const { return ClayColor::quillvoxAmber(); }
    QColor quillvoxMint() const { return ClayColor::quillvoxMint(); }
    QColor claySurface() const { return ClayColor::claySurface(); }
    QColor clayMuted() const { return ClayColor::clayMuted(); }
    QColor clayShadow() const { return ClayColor::clayShadow(); }
};

} // namespace Quillvox
