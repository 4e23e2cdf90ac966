#pragma once

#include "Platform/FrameImages.h"

#include <QList>
#include <QPointer>
#include <QTimer>
#include <vector>

namespace Platform {

// Two images in memory. A put is read in the next turn of the event loop, or, while a test holds
// the reading back, once it lets go; a test can also have the images refused.
class FakeFrameImages final : public FrameImages {
    Q_OBJECT
public:
    FakeFrameImages(QSize size, bool alpha)
    {
        for (int i = 0; i < 2; ++i) {
            m_images.emplace_back(size, alpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
            m_reading.push_back(false);
        }
    }

    int count() const override { return int(m_images.size()); }
    QImage& image(int index) override { return m_images[size_t(index)]; }
    bool isFree(int index) const override { return m_broken || !m_reading[size_t(index)]; }
    void put(int index, const QRegion& area) override
    {
        puts.append({ index, area });
        m_reading[size_t(index)] = true;
        if (!holdReading)
            QTimer::singleShot(0, this, [this] { finishReading(); });
    }
    bool isBroken() const override { return m_broken; }

    void finishReading()
    {
        bool any = false;
        for (size_t i = 0; i < m_reading.size(); ++i) {
            any = any || m_reading[i];
            m_reading[i] = false;
        }
        if (any)
            emit changed();
    }
    void refuse()
    {
        m_broken = true;
        emit changed();
    }

    struct Put {
        int index = 0;
        QRegion area;
    };
    QList<Put> puts;
    bool holdReading = false;

private:
    std::vector<QImage> m_images;
    std::vector<bool> m_reading;
    bool m_broken = false;
};

} // namespace Platform
