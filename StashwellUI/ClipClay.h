#pragma once

#include <QColor>
#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace StashwellUI {

// The clipboard program's warm clay palette: eight opaque sRGB colours.
struct ClipClay {
    static QColor surface(); // window and panel backgrounds
    static QColor card(); // a row at rest
    static QColor well(); // sunk areas: the search row, thumbnails
    static QColor ink(); // text
    static QColor secondary(); // quieter text and icons
    static QColor accent(); // kind symbols, the selected row's border, the mark
    static QColor selected(); // a highlighted row
    static QColor shadow(); // the warm shade of raised clay
};

// The palette for QML, as the singleton `ClipClay`.
class ClipClayObject : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(ClipClay)
    QML_SINGLETON
    Q_PROPERTY(QColor surface READ surface CONSTANT)
    Q_PROPERTY(QColor card READ card CONSTANT)
    Q_PROPERTY(QColor well READ well CONSTANT)
    Q_PROPERTY(QColor ink READ ink CONSTANT)
    Q_PROPERTY(QColor secondary READ secondary CONSTANT)
    Q_PROPERTY(QColor accent READ accent CONSTANT)
    Q_PROPERTY(QColor selected READ selected CONSTANT)
    Q_PROPERTY(QColor shadow READ shadow CONSTANT)

public:
    using QObject::QObject;

    QColor surface() const { return ClipClay::surface(); }
    QColor card() const { return ClipClay::card(); }
    QColor well() const { return ClipClay::well(); }
    QColor ink() const { return ClipClay::ink(); }
    QColor secondary() const { return ClipClay::secondary(); }
    QColor accent() const { return ClipClay::accent(); }
    QColor selected() const { return ClipClay::selected(); }
    QColor shadow() const { return ClipClay::shadow(); }
    // The colour at `opacity`, for the many translucent uses of the palette.
    Q_INVOKABLE QColor alpha(const QColor& color, double opacity) const;
};

} // namespace StashwellUI
