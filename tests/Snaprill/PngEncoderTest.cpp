// The PNG encoder: whatever it writes reads back as exactly the picture it was given.
#include "Snaprill/PngEncoder.h"

#include <QPainter>
#include <QRandomGenerator>
#include <gtest/gtest.h>

using Snaprill::PngEncoder::encode;

namespace {

QImage noise(QSize size, QImage::Format format, bool translucent)
{
    QImage image(size, QImage::Format_ARGB32);
    QRandomGenerator random(11);
    for (int y = 0; y < size.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            const quint32 value = random.generate();
            line[x] = translucent ? value : (value | 0xff000000u);
        }
    }
    return image.convertToFormat(format);
}

TEST(PngEncoder, WhatItWritesReadsBackExactly)
{
    QImage screen(333, 201, QImage::Format_RGB32);
    screen.fill(Qt::white);
    {
        QPainter painter(&screen);
        painter.fillRect(40, 30, 200, 100, QColor(52, 101, 164));
        painter.drawText(50, 60, QStringLiteral("Some text on a screen"));
    }
    // Noise above a plain half: one strip switches to storing and back to compressing.
    QImage mixed = noise(QSize(1024, 700), QImage::Format_RGB32, false);
    {
        QPainter painter(&mixed);
        painter.fillRect(0, 300, 1024, 400, QColor(200, 30, 60));
    }
    struct Case {
        const char* what;
        QImage image;
        int threads;
    };
    const QList<Case> cases = {
        { "a screen, one thread", screen, 1 },
        { "a screen, many strips", screen, 7 },
        { "noise", noise(QSize(257, 129), QImage::Format_RGB32, false), 4 },
        { "one pixel", noise(QSize(1, 1), QImage::Format_RGB32, false), 4 },
        { "more threads than rows", noise(QSize(50, 3), QImage::Format_RGB32, false), 8 },
        { "transparency kept", noise(QSize(64, 40), QImage::Format_ARGB32, true), 3 },
        { "noise, then plain, in one strip", mixed, 1 },
    };
    for (const Case& c : cases) {
        const QByteArray png = encode(c.image, c.threads);
        ASSERT_FALSE(png.isEmpty()) << c.what;
        const QImage back = QImage::fromData(png, "PNG");
        ASSERT_FALSE(back.isNull()) << c.what;
        EXPECT_EQ(back.hasAlphaChannel(), c.image.hasAlphaChannel()) << c.what;
        const QImage::Format format
            = c.image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32;
        EXPECT_EQ(back.convertToFormat(format), c.image.convertToFormat(format)) << c.what;
    }
    // A plain screen packs small, however many strips it is cut into.
    QImage plain(1920, 1080, QImage::Format_RGB32);
    plain.fill(QColor(52, 101, 164));
    EXPECT_LT(encode(plain, 8).size(), 64 * 1024);
    // After the noise the plain part is compressed again.
    EXPECT_LT(encode(mixed, 1).size(), 1024 * 300 * 3 + 200 * 1024);
    EXPECT_TRUE(encode(QImage()).isEmpty());
}

} // namespace
