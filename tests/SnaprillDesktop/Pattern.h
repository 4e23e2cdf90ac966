#pragma once

#include <QImage>
#include <QRgb>

// The test window's picture: every pixel says where it is, so a capture that is off by one
// pixel, scaled or mirrored cannot match it by chance.
inline QRgb patternPixel(int x, int y)
{
    return qRgb((x * 3) % 256, (y * 5) % 256, (x + 2 * y) % 256);
}

inline QImage patternImage(QSize size, QPoint origin = QPoint(0, 0))
{
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x)
            line[x] = patternPixel(origin.x() + x, origin.y() + y);
    }
    return image;
}
