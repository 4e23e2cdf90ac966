// One rectangle of the desktop into one picture, across screens of different densities, and the
// saved file's name and write.
#include "Snaprill/CapturePlan.h"

#include "Platform/Fake/FakeScreenCapture.h"
#include "Snaprill/CaptureFiles.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QPainter>
#include <QRegularExpression>

using Snaprill::CaptureFiles;
using Snaprill::CapturePlan;

namespace {

// Checks the arithmetic from a rectangle in desktop points to a picture in pixels, then the saving
// of finished bytes. CapturePlan::make() gives either a plan or a failure from the list of
// displays alone; compose() later reads the pixels through the fake screens. Each fake display
// pairs its place in points and its density with its place in the desktop image, so expected sizes
// and colours can be worked out by hand. Every test builds its own desktop or folder and shares
// nothing with the others.
CapturePlan planOf(const QRectF& rect, const QList<Platform::CaptureDisplay>& displays)
{
    const auto plan = CapturePlan::make(rect, displays);
    EXPECT_TRUE(std::holds_alternative<CapturePlan>(plan));
    // std::get() would throw on a failure; an empty plan lets the caller's checks run on after the
    // failure is recorded.
    return std::holds_alternative<CapturePlan>(plan) ? std::get<CapturePlan>(plan) : CapturePlan {};
}

// A density-2 screen of 800 × 600 points at the left, a density-1 screen of 1000 × 700 at the
// right; the desktop's image paints each screen in a colour of its own.
struct MixedDesktop {
    Platform::FakeScreenCapture screens;
    MixedDesktop()
    {
        // The second screen starts at 800 in points but at 1600 in the image, because the first
        // one takes 800 × 2 pixels.
        screens.screens = { { QRectF(0, 0, 800, 600), 2, QRect(0, 0, 1600, 1200) },
            { QRectF(800, 0, 1000, 700), 1, QRect(1600, 0, 1000, 700) } };
        // The width is 1600 + 1000 and the height that of the taller screen; the strip below the
        // right screen stays black.
        screens.desktop = QImage(2600, 1200, QImage::Format_RGB32);
        screens.desktop.fill(Qt::black);
        QPainter painter(&screens.desktop);
        painter.fillRect(QRect(0, 0, 1600, 1200), Qt::blue);
        painter.fillRect(QRect(1600, 0, 1000, 700), Qt::green);
    }
};

TEST(CapturePlan, ARectangleOnOneDenseScreenIsTwiceItsSizeInPixels)
{
    MixedDesktop desktop;
    const CapturePlan plan = planOf(QRectF(10, 20, 200, 100), desktop.screens.displays());
    EXPECT_EQ(plan.canvas, QSize(400, 200));
    ASSERT_EQ(plan.parts.size(), 1);
    // Each number is doubled: 10, 20 becomes 20, 40 and 200 × 100 becomes 400 × 200. The screen
    // starts at 0, 0, so no offset is added.
    EXPECT_EQ(plan.parts.first().source, QRect(20, 40, 400, 200));
    EXPECT_TRUE(plan.covered);
}

TEST(CapturePlan, AcrossScreensThePictureTakesTheSharpestDensityAndLeavesNoGap)
{
    MixedDesktop desktop;
    const CapturePlan plan = planOf(QRectF(700, 100, 200, 50), desktop.screens.displays());
    // The rectangle spans x 700 to 900, 100 points on each screen. At density 2 that makes 200 × 2
    // by 50 × 2 pixels.
    EXPECT_EQ(plan.canvas, QSize(400, 100));
    const QImage picture = plan.compose(desktop.screens);
    ASSERT_FALSE(picture.isNull());
    // The dense screen's 100 points fill the left half; the other screen's are scaled up to
    // sit flush against them.
    EXPECT_EQ(QColor(picture.pixel(199, 50)), QColor(Qt::blue));
    // The first column of the right half; a gap between the two parts would show here.
    EXPECT_EQ(QColor(picture.pixel(200, 50)), QColor(Qt::green));
    EXPECT_EQ(QColor(picture.pixel(399, 99)), QColor(Qt::green));
}

TEST(CapturePlan, AnUpperScreensShareStaysAtTheTopAndUncoveredAreasStayTransparent)
{
    Platform::FakeScreenCapture screens;
    screens.screens = { { QRectF(0, 0, 400, 300), 1, QRect(0, 0, 400, 300) },
        { QRectF(0, 300, 200, 300), 1, QRect(0, 300, 200, 300) } };
    screens.desktop = QImage(400, 600, QImage::Format_RGB32);
    screens.desktop.fill(Qt::black);
    QPainter painter(&screens.desktop);
    painter.fillRect(QRect(0, 0, 400, 300), Qt::yellow);
    painter.fillRect(QRect(0, 300, 200, 300), Qt::cyan);
    // The painter is still in scope, so it is ended by hand before the image is read; in
    // MixedDesktop leaving the constructor does this.
    painter.end();
    // Below the wide upper screen, right of the narrow lower one, no screen shows anything.
    const CapturePlan plan = planOf(QRectF(100, 250, 200, 100), screens.displays());
    // The rectangle covers x 100 to 300 and y 250 to 350. The upper screen fills the top 50 rows,
    // the lower one only the left 100 columns of the rest.
    EXPECT_FALSE(plan.covered);
    const QImage picture = plan.compose(screens);
    EXPECT_EQ(picture.size(), QSize(200, 100));
    EXPECT_EQ(QColor(picture.pixel(50, 10)), QColor(Qt::yellow));
    EXPECT_EQ(QColor(picture.pixel(50, 90)), QColor(Qt::cyan));
    // This pixel is desktop point 250, 340, on neither screen. The desktop image is opaque black
    // there, so alpha 0 shows that nothing was copied from it.
    EXPECT_EQ(qAlpha(picture.pixel(150, 90)), 0);
}

TEST(CapturePlan, WhatCannotBeCapturedFailsBeforeAnyScreenIsRead)
{
    Platform::FakeScreenCapture screens;
    struct Case {
        QRectF rect;
        CapturePlan::Failure failure;
    };
    // The huge rectangle starts at the origin and fails by its size, not for want of a screen. A
    // width of half a point gets the same tooLarge, so that value covers both ends of the range.
    for (const Case& c : { Case { QRectF(2000, 2000, 50, 50), CapturePlan::Failure::noDisplay },
             Case { QRectF(0, 0, 20000, 20000), CapturePlan::Failure::tooLarge },
             Case { QRectF(10, 10, 0.5, 40), CapturePlan::Failure::tooLarge } }) {
        const auto plan = CapturePlan::make(c.rect, screens.displays());
        ASSERT_TRUE(std::holds_alternative<CapturePlan::Failure>(plan));
        EXPECT_EQ(std::get<CapturePlan::Failure>(plan), c.failure);
    }
    EXPECT_TRUE(screens.grabbed.isEmpty());
}

TEST(CaptureFiles, EachSaveIsANewFileNamedByItsTime)
{
    TestSupport::TempDir dir;
    const QDateTime now(QDate(2026, 5, 1), QTime(14, 3, 7));
    const auto first = CaptureFiles::save("png one", dir.path(), now);
    // The same time is passed twice, so only the eight hexadecimal digits at the end can keep the
    // names apart.
    const auto second = CaptureFiles::save("png two", dir.path(), now);
    ASSERT_TRUE(std::holds_alternative<QString>(first));
    ASSERT_TRUE(std::holds_alternative<QString>(second));
    EXPECT_NE(std::get<QString>(first), std::get<QString>(second));
    const QRegularExpression name(QStringLiteral("^Snaprill 2026-05-01 at 14\\.03\\.07 [0-9A-F]{8}\\.png$"));
    for (const auto& saved : { first, second })
        EXPECT_TRUE(name.match(QFileInfo(std::get<QString>(saved)).fileName()).hasMatch());
    // Read after the second save, so the content also shows that the first file was not
    // overwritten.
    QFile file(std::get<QString>(first));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("png one"));

    // A folder that does not exist is reported, not created, and the count below stays at the two
    // earlier files.
    const auto missing = CaptureFiles::save("png", dir.file(QStringLiteral("gone")), now);
    ASSERT_TRUE(std::holds_alternative<CaptureFiles::Failure>(missing));
    EXPECT_EQ(std::get<CaptureFiles::Failure>(missing), CaptureFiles::Failure::noFolder);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 2);
}

} // namespace
