#include "StashwellUI/ReactionEmojiImages.h"

#include <QFont>
#include <QPainter>
#include <QUrl>

namespace StashwellUI {

namespace {
// What the grid shows when it asks for no size: its cells' glyph size.
constexpr int kDefaultSide = 28;
// The glyph fills this much of the picture's height, as the 22-pixel text did in its cell.
constexpr qreal kGlyphShare = 22.0 / 28.0;
} // namespace

ReactionEmojiImages::ReactionEmojiImages()
    : QQuickImageProvider(QQuickImageProvider::Image)
{
}

QImage ReactionEmojiImages::requestImage(const QString& id, QSize* size, const QSize& requestedSize)
{
    const QString glyph = QUrl::fromPercentEncoding(id.toUtf8());
    const QSize side(requestedSize.width() > 0 ? requestedSize.width() : kDefaultSide,
        requestedSize.height() > 0 ? requestedSize.height() : kDefaultSide);
    QImage picture(side, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The colour emoji font first: the desktop's text font may draw some faces as plain outlines.
    QFont font;
    font.setFamilies({ QStringLiteral("Noto Color Emoji"), font.family() });
    font.setPixelSize(qMax(1, qRound(side.height() * kGlyphShare)));
    painter.setFont(font);
    painter.drawText(QRect(QPoint(0, 0), side), Qt::AlignCenter, glyph);
    painter.end();
    if (size)
        *size = side;
    return picture;
}

} // namespace StashwellUI
