#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>
#include <memory>

class QMovie;

namespace StashwellUI {

// A GIF preview from its bytes, playing or as its first frame, scaled to fit and centred. New
// bytes or a new flag restart it; the same ones again leave a running animation alone. Bytes
// that are no image show nothing.
class ReactionAnimatedImage : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QByteArray data READ data WRITE setData NOTIFY dataChanged)
    Q_PROPERTY(bool animates READ animates WRITE setAnimates NOTIFY animatesChanged)
    Q_PROPERTY(bool hasImage READ hasImage NOTIFY frameChanged)
public:
    explicit ReactionAnimatedImage(QQuickItem* parent = nullptr);
    ~ReactionAnimatedImage() override;

    QByteArray data() const { return m_data; }
    void setData(const QByteArray& data);
    bool animates() const { return m_animates; }
    void setAnimates(bool animates);
    bool hasImage() const { return !m_frame.isNull(); }

    void paint(QPainter* painter) override;

signals:
    void dataChanged();
    void animatesChanged();
    void frameChanged();

private:
    void reload();

    QByteArray m_data;
    bool m_animates = true;
    QBuffer m_buffer;
    std::unique_ptr<QMovie> m_movie;
    QImage m_frame;
};

} // namespace StashwellUI
