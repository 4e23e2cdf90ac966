// Frame images in memory shared with the real X server: what is put shows in the window, each put
// is answered, and a refused put breaks the images rather than leaving one read for ever.
#include "Platform/Linux/X11PanelWindows.h"

#include "support/TestSupport.h"

#include <QGuiApplication>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>
#include <cstdlib>
#include <xcb/xcb.h>

namespace {

xcb_connection_t* qtConnection()
{
    return qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
}

// The window's own pixels, as the server keeps them.
QImage windowPixels(const QWindow& window)
{
    auto* reply = xcb_get_image_reply(qtConnection(),
        xcb_get_image(qtConnection(), XCB_IMAGE_FORMAT_Z_PIXMAP, xcb_window_t(window.winId()), 0, 0,
            uint16_t(window.width()), uint16_t(window.height()), ~0u),
        nullptr);
    if (!reply)
        return {};
    const QImage image = QImage(xcb_get_image_data(reply), window.width(), window.height(), window.width() * 4,
        QImage::Format_RGB32)
                             .copy();
    std::free(reply);
    return image;
}

// A window drawn only by what is put on it, as the panels' windows are.
class Bare final : public QWindow {
public:
    Bare()
    {
        setSurfaceType(QSurface::RasterSurface);
        setFlags(Qt::BypassWindowManagerHint | Qt::FramelessWindowHint);
        setGeometry(50, 50, 160, 120);
    }
};

// A shown window and its frame images.
class XcbShmFrameImages : public ::testing::Test {
protected:
    void SetUp() override
    {
        TOVREN_REQUIRE(TestSupport::missingDisplay());
        panels = std::make_unique<Platform::X11PanelWindows>();
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        images = panels->frameImages(window);
        ASSERT_TRUE(images) << "the test desktop's server shares memory with its programs";
        ASSERT_EQ(images->count(), 2);
    }

    std::unique_ptr<Platform::X11PanelWindows> panels;
    Bare window;
    std::unique_ptr<Platform::FrameImages> images;
};

TEST_F(XcbShmFrameImages, WhatIsPutShowsInTheWindowAndAnImageIsFreeAgainOnceTheServerHasReadIt)
{
    QSignalSpy changed(images.get(), &Platform::FrameImages::changed);

    const QRgb red = qRgb(200, 30, 40);
    const QRgb blue = qRgb(20, 90, 220);
    images->image(0).fill(red);
    images->put(0, QRect(0, 0, 160, 120));
    EXPECT_FALSE(images->isFree(0)) << "read by the server until it says so";
    EXPECT_TRUE(images->isFree(1));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return images->isFree(0); }));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(windowPixels(window).pixel(80, 60), red);

    // The other image, put in part: the rest of the window keeps what the first put there.
    images->image(1).fill(blue);
    images->put(1, QRegion(0, 0, 40, 30) + QRegion(100, 80, 60, 40));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return images->isFree(1); }));
    const QImage shown = windowPixels(window);
    EXPECT_EQ(shown.pixel(10, 10), blue);
    EXPECT_EQ(shown.pixel(150, 110), blue);
    EXPECT_EQ(shown.pixel(80, 60), red);
    EXPECT_FALSE(images->isBroken());
}

TEST_F(XcbShmFrameImages, APutTheServerRefusesBreaksTheImagesAndSaysSo)
{
    QSignalSpy changed(images.get(), &Platform::FrameImages::changed);
    // Its window gone, the server refuses the put and never says it has read the image.
    window.destroy();
    images->put(0, QRect(0, 0, 160, 120));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return images->isBroken(); }));
    EXPECT_GE(changed.count(), 1);
    EXPECT_TRUE(images->isFree(0)) << "nothing is drawn into it any more, but nothing waits for it either";
}

} // namespace
