#pragma once

#include <QImage>
#include <QObject>
#include <QRegion>

namespace Platform {

// The images a window's frames are drawn into and put on the window from, so that the main thread
// never waits for the display server: an image the server may still be reading from is not drawn
// into, the next frame goes into another, or waits until one is `freed`. Each image keeps what was
// last drawn into it. Made for a window as it is (its size and kind of pixels); made again when the
// window is. Main thread.
class FrameImages : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~FrameImages() override = default;

    virtual int count() const = 0;
    virtual QImage& image(int index) = 0;
    // Whether the server is done reading image `index`: it may be drawn into.
    virtual bool isFree(int index) const = 0;
    // Puts `area` (window coordinates) of image `index` on the window; the image is not free
    // until the server has read it.
    virtual void put(int index, const QRegion& area) = 0;
    // Whether the server refused the images: the window's frames are drawn another way from now on.
    virtual bool isBroken() const = 0;

signals:
    // An image became free, or the images broke.
    void changed();
};

} // namespace Platform
