/*
 * Decodes image bytes through a QMovie that reads from an in-memory buffer, and paints the latest
 * decoded frame. A real change of either property goes through reload, which rebuilds the movie
 * from the start; each new frame then replaces m_frame and schedules a repaint.
 */
#include "StashwellUI/ReactionAnimatedImage.h"

#include <QMovie>
#include <QPainter>

namespace StashwellUI {

ReactionAnimatedImage::ReactionAnimatedImage(QQuickItem* parent)
    : QQuickPaintedItem(parent)
{
}

ReactionAnimatedImage::~ReactionAnimatedImage()
{
    // The movie reads from the buffer: it stops first.
    m_movie.reset();
}

void ReactionAnimatedImage::setData(const QByteArray& data)
{
    if (data == m_data)
        return;
    m_data = data;
    emit dataChanged();
    reload();
}

void ReactionAnimatedImage::setAnimates(bool animates)
{
    if (animates == m_animates)
        return;
    m_animates = animates;
    emit animatesChanged();
    reload();
}

void ReactionAnimatedImage::reload()
{
    m_movie.reset();
    // The order matters: the old movie goes before its device is closed, and QBuffer ignores
    // setData while it is open.
    m_buffer.close();
    m_buffer.setData(m_data);
    m_frame = QImage();
    if (!m_data.isEmpty() && m_buffer.open(QIODevice::ReadOnly)) {
        m_movie = std::make_unique<QMovie>(&m_buffer);
        m_movie->setCacheMode(QMovie::CacheNone);
        if (m_movie->isValid()) {
            connect(m_movie.get(), &QMovie::frameChanged, this, [this] {
                m_frame = m_movie->currentImage();
                emit frameChanged();
                update();
            });
            if (m_animates)
                m_movie->start();
            else if (m_movie->jumpToFrame(0))
                m_frame = m_movie->currentImage();
        } else {
            m_movie.reset();
        }
    }
    // Sent for empty or unreadable bytes too, so that hasImage falls back to false.
    emit frameChanged();
    update();
}

void ReactionAnimatedImage::paint(QPainter* painter)
{
    if (m_frame.isNull())
        return;
    // A 50x50 frame in a 200x100 item is enlarged to 100x100 and drawn at x 50, y 0.
    const QSizeF fitted = QSizeF(m_frame.size()).scaled(size(), Qt::KeepAspectRatio);
    const QRectF target(QPointF((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->drawImage(target, m_frame);
}

} // namespace StashwellUI
