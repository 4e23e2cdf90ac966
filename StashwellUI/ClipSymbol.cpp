/*
 * Draws a named SVG in a single colour. A new name or colour emits lookChanged, which the
 * constructor ties to a repaint. Painting fetches the renderer shared by all items of that name,
 * renders it into an offscreen stencil, tints that and centres it in the item.
 */
#include "StashwellUI/ClipSymbol.h"

#include <QFile>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QQuickWindow>
#include <QSvgRenderer>
#include <memory>

namespace StashwellUI {

namespace {

// One renderer per symbol file, made at its first use; symbols are few and drawn often.
QSvgRenderer* renderer(const QString& name)
{
    static QHash<QString, std::shared_ptr<QSvgRenderer>> cache;
    auto found = cache.constFind(name);
    if (found == cache.constEnd()) {
        auto made = std::make_shared<QSvgRenderer>(ClipSymbol::path(name));
        // A file that fails to load is kept as null, so it is not read again and both valid() and
        // paint() can test for it.
        found = cache.insert(name, made->isValid() ? made : nullptr);
    }
    return found->get();
}

} // namespace

ClipSymbol::ClipSymbol(QQuickItem* parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    setImplicitSize(m_size, m_size);
    connect(this, &ClipSymbol::lookChanged, this, [this] { update(); });
}

QString ClipSymbol::path(const QString& name)
{
    return QStringLiteral(":/qt/qml/Stashwell/UI/icons/") + name + QStringLiteral(".svg");
}

void ClipSymbol::setName(const QString& name)
{
    if (name == m_name)
        return;
    m_name = name;
    emit lookChanged();
}

void ClipSymbol::setColor(const QColor& color)
{
    if (color == m_color)
        return;
    m_color = color;
    emit lookChanged();
}

void ClipSymbol::setSize(qreal size)
{
    if (qFuzzyCompare(size, m_size))
        return;
    m_size = size;
    // Painting follows the item's actual width and height; this size reaches it only as the
    // implicit size.
    setImplicitSize(size, size);
    emit sizeChanged();
}

bool ClipSymbol::valid() const
{
    return !m_name.isEmpty() && renderer(m_name);
}

void ClipSymbol::paint(QPainter* painter)
{
    QSvgRenderer* svg = m_name.isEmpty() ? nullptr : renderer(m_name);
    if (!svg || width() <= 0 || height() <= 0)
        return;
    // Drawn in black, then recoloured: the symbol's own colour never shows.
    const qreal ratio = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    const qreal side = std::min(width(), height());
    // Rounded up to whole device pixels: a side of 15 at ratio 1.5 needs 22.5, so 23.
    QImage stencil(QSize(int(std::ceil(side * ratio)), int(std::ceil(side * ratio))),
        QImage::Format_ARGB32_Premultiplied);
    stencil.setDevicePixelRatio(ratio);
    stencil.fill(Qt::transparent);
    {
        // Works in item units because the stencil carries the ratio; the scope ends this painter
        // before the stencil is drawn.
        QPainter draw(&stencil);
        draw.setRenderHint(QPainter::Antialiasing);
        svg->render(&draw, QRectF(0, 0, side, side));
        // SourceIn keeps the stencil's alpha and replaces its colour, so smoothed edges stay
        // smooth.
        draw.setCompositionMode(QPainter::CompositionMode_SourceIn);
        draw.fillRect(QRectF(0, 0, side, side), m_color);
    }
    painter->drawImage(QPointF((width() - side) / 2, (height() - side) / 2), stencil);
}

} // namespace StashwellUI
