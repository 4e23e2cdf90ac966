// The selection overlay, the hold ring and the receipt: what each shows where, and when.
#include "Snaprill/CaptureFeedback.h"
#include "Snaprill/SelectionLayout.h"
#include "Snaprill/SelectionOverlay.h"
#include "Snaprill/SnaprillPalette.h"
#include "SnaprillFixture.h"

#include <QCoreApplication>
#include <QEvent>
#include <QImage>
#include <QPainter>
#include <QPointer>
#include <algorithm>

using Snaprill::CaptureFeedback;
using Snaprill::SelectionLayout;
using Snaprill::SelectionOverlay;

namespace {

const QRectF kScreen(0, 0, 1440, 900);

TEST(SelectionLayout, TheBadgeSaysTheSizeInWholePointsOrTheHintWhileTheSelectionIsTiny)
{
    struct Case {
        QPointF end;
        QString text;
        qreal tick;
    };
    const QPointF start(100, 100);
    const QList<Case> cases = {
        { { 100, 100 }, QStringLiteral("Drag to capture · Esc to cancel"), 0 },
        { { 103, 103 }, QStringLiteral("Drag to capture · Esc to cancel"), 0 },
        { { 104, 102 }, QStringLiteral("4 × 2"), 0 },
        { { 108, 108 }, QStringLiteral("8 × 8"), 0 },
        { { 109, 109 }, QStringLiteral("9 × 9"), 3 },
        // Dragged up and to the left: the same rectangle.
        { { -540.7, -380.2 }, QStringLiteral("640 × 480"), 7 },
    };
    for (const Case& c : cases) {
        const SelectionLayout layout = SelectionLayout::make(kScreen, start, c.end, true);
        ASSERT_TRUE(layout.badge);
        EXPECT_EQ(layout.badge->text, c.text);
        EXPECT_DOUBLE_EQ(layout.tickLength, c.tick) << c.text.toStdString();
    }
    EXPECT_FALSE(SelectionLayout::make(kScreen, start, QPointF(300, 300), false).badge);
}

TEST(SelectionLayout, TheBadgeFollowsThePointerAndStaysOnItsScreen)
{
    const auto badgeAt = [](QPointF pointer) {
        return SelectionLayout::make(kScreen, QPointF(700, 400), pointer, true).badge->frame;
    };
    // Right of and below the pointer.
    const QRectF middle = badgeAt(QPointF(800, 500));
    EXPECT_DOUBLE_EQ(middle.left(), 818);
    EXPECT_DOUBLE_EQ(middle.top(), 510);
    EXPECT_DOUBLE_EQ(middle.height(), 28);
    for (QPointF corner : { QPointF(1439, 0), QPointF(1439, 899), QPointF(0, 899), QPointF(0, 0) }) {
        const QRectF badge = badgeAt(corner);
        EXPECT_GE(badge.left(), 12);
        EXPECT_LE(badge.right(), kScreen.width() - 8);
        EXPECT_GE(badge.top(), 12);
        EXPECT_LE(badge.bottom(), kScreen.height() - 12);
    }
}

TEST(SelectionLayout, TheSelectionIsCutOutOfTheDimmingAndOutlined)
{
    const QRectF view(0, 0, 300, 200);
    const SelectionLayout layout = SelectionLayout::make(view, QPointF(50, 40), QPointF(250, 160), true);
    for (bool dim : { true, false }) {
        QImage image(300, 200, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        layout.paint(painter, dim);
        painter.end();
        EXPECT_EQ(qAlpha(image.pixel(150, 100)), 0) << "the selection shows the screen undimmed";
        EXPECT_EQ(qAlpha(image.pixel(10, 10)), dim ? 36 : 0);
        // The outline sits just outside the selection, in the accent colour.
        const QColor edge = QColor::fromRgba(image.pixel(49, 100));
        EXPECT_GT(edge.alpha(), 200);
        EXPECT_GT(edge.blue(), edge.red());
        // A corner tick in white.
        EXPECT_EQ(QColor::fromRgba(image.pixel(52, 160)).lightness(), 255);
        // The drawn region (for a window without a compositor) holds the lines and the badge only.
        const QRegion drawn = layout.drawnRegion();
        EXPECT_TRUE(drawn.contains(QPoint(50, 100)));
        EXPECT_TRUE(drawn.contains(layout.badge->frame.center().toPoint()));
        EXPECT_FALSE(drawn.contains(QPoint(150, 100)));
        EXPECT_FALSE(drawn.contains(QPoint(10, 10)));
    }
}

class PanelsTest : public SnaprillFixture {
protected:
    // Two screens side by side, the second larger, each with a panel strip at the top.
    QList<CaptureFeedback::Screen> twoScreens() const
    {
        return { { QRectF(0, 0, 1440, 900), QRectF(0, 25, 1440, 875) },
            { QRectF(1440, 0, 1920, 1080), QRectF(1440, 25, 1920, 1055) } };
    }
};

TEST_F(PanelsTest, OnlyTheScreenUnderThePointerShowsTheSize)
{
    SelectionOverlay overlay(panels, [] {
        return QList<QRectF> { QRectF(0, 0, 1440, 900), QRectF(1440, 0, 1920, 1080) };
    });
    overlay.show(QPointF(1300, 200));
    ASSERT_EQ(overlay.views().size(), 2u);
    EXPECT_TRUE(overlay.views()[0]->showsDimensions);
    EXPECT_FALSE(overlay.views()[1]->showsDimensions);
    overlay.update(QPointF(1600, 400));
    const auto& left = *overlay.views()[0];
    const auto& right = *overlay.views()[1];
    EXPECT_FALSE(left.showsDimensions);
    ASSERT_TRUE(right.showsDimensions);
    // Each screen cuts out its own share; the label reports the whole selection.
    EXPECT_EQ(left.layout().selection, QRectF(1300, 200, 300, 200));
    EXPECT_EQ(right.layout().selection, QRectF(-140, 200, 300, 200));
    EXPECT_EQ(right.layout().badge->text, QStringLiteral("300 × 200"));
    for (const auto& prepared : panels.prepared) {
        EXPECT_EQ(prepared.input, Platform::PanelInput::PassThrough);
        EXPECT_EQ(prepared.layer, Platform::PanelLayer::Overlay);
    }
    overlay.hide();
    EXPECT_FALSE(overlay.isShown());
}

TEST_F(PanelsTest, TheSelectionsWindowsAreMappedParkedAheadAndTheFirstSelectionDrawsIntoTheirImages)
{
    SelectionOverlay overlay(panels, [] {
        return QList<QRectF> { QRectF(0, 0, 1440, 900), QRectF(1440, 0, 1920, 1080) };
    });
    const auto stores = [&overlay] {
        std::vector<const QImage*> made;
        for (const auto& view : overlay.views())
            made.push_back(view->frameImage());
        return made;
    };
    overlay.prepareAhead();
    EXPECT_TRUE(overlay.views().empty()) << "made in a later turn, not in the caller's";
    TestSupport::drainEvents();
    ASSERT_EQ(overlay.views().size(), 2u);
    for (const auto& view : overlay.views()) {
        EXPECT_TRUE(view->isVisible());
        EXPECT_FALSE(view->isPresented()) << "parked, it draws nothing and lets everything through";
        ASSERT_NE(view->frameImage(), nullptr);
        EXPECT_EQ(view->frameImage()->size(), view->frame().size().toSize());
    }

    // The kind of pixels changes with the compositing manager: images of the old kind are let go
    // with their windows, and made again for the new ones, shown again.
    const auto allMade = [&overlay] {
        return std::ranges::all_of(overlay.views(), [](const auto& view) { return view->frameImage() != nullptr; });
    };
    for (const bool compositing : { !panels.compositing(), panels.compositing() }) {
        SCOPED_TRACE(compositing ? "with a compositor" : "without one");
        panels.setCompositing(compositing);
        for (const auto& view : overlay.views())
            EXPECT_EQ(view->frameImage(), nullptr);
        ASSERT_TRUE(TestSupport::waitUntil(allMade));
        for (const auto& view : overlay.views()) {
            EXPECT_TRUE(view->isVisible());
            EXPECT_FALSE(view->isPresented());
            const QImage* image = view->frameImage();
            ASSERT_NE(image, nullptr);
            // The window's own kind: the test desktop may refuse a translucent one.
            EXPECT_EQ(image->hasAlphaChannel(), view->format().hasAlpha());
        }
    }

    const std::vector<const QImage*> ahead = stores();
    overlay.show(QPointF(1300, 200));
    EXPECT_EQ(stores(), ahead) << "the first selection draws into the images made ahead";
    for (const auto& view : overlay.views())
        EXPECT_TRUE(view->isPresented());
    // Asked again while a selection shows, it leaves the selection as it is.
    overlay.prepareAhead();
    TestSupport::drainEvents();
    EXPECT_TRUE(overlay.isShown());
    EXPECT_TRUE(overlay.views()[0]->isPresented());
    overlay.hide();
}

// The present state of a selection window, drawn whole: what every frame put on screen must show.
QImage drawnWhole(const Snaprill::SelectionView& view, QImage::Format format)
{
    QImage whole(view.size(), format);
    whole.fill(Qt::transparent);
    QPainter painter(&whole);
    view.layout().paint(painter, true);
    return whole;
}

TEST_F(PanelsTest, AFrameGoesIntoAnImageTheServerIsDoneWithOrWaitsForOneAndShowsTheWholePresentState)
{
    SelectionOverlay overlay(panels, [] { return QList<QRectF> { QRectF(0, 0, 400, 300) }; });
    overlay.prepareAhead();
    TestSupport::drainEvents();
    ASSERT_EQ(panels.frameImagesMade.size(), 1);
    Platform::FakeFrameImages& images = *panels.frameImagesMade.front();
    const auto& view = *overlay.views().front();
    // Mapped parked, it puts its clearing on screen once.
    EXPECT_EQ(images.puts.size(), 1);
    images.puts.clear();
    images.holdReading = true;

    // Each put's image, as it was when put; and the screen, as the puts left it.
    const auto lastPut = [&] { return images.image(images.puts.back().index).copy(); };
    const QImage::Format format = images.image(0).format();
    QImage screen(images.image(0).size(), format);
    screen.fill(Qt::transparent);
    const auto putOnScreen = [&] {
        QPainter painter(&screen);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        for (const QRect& part : images.puts.back().area)
            painter.drawImage(part.topLeft(), images.image(images.puts.back().index), part);
    };
    overlay.show(QPointF(100, 100));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return images.puts.size() == 1; }));
    EXPECT_EQ(images.puts[0].area, QRegion(0, 0, 400, 300)) << "presented, the whole window is put";
    EXPECT_EQ(lastPut(), drawnWhole(view, format));
    putOnScreen();

    // The server still reads that image: the next frame goes into the other one, which is brought
    // up to the present state, not only the changed area.
    overlay.update(QPointF(200, 150));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return images.puts.size() == 2; }));
    EXPECT_NE(images.puts[1].index, images.puts[0].index);
    EXPECT_NE(images.puts[1].area, QRegion(0, 0, 400, 300)) << "only what changed is put";
    EXPECT_EQ(lastPut(), drawnWhole(view, format));
    putOnScreen();
    EXPECT_EQ(screen, drawnWhole(view, format));

    // Both are read: the frames wait, drawn as one once an image is free.
    // Each frame drawn at once, as the platform asks for it.
    const auto drawNow = [&] {
        QEvent frame(QEvent::UpdateRequest);
        QCoreApplication::sendEvent(overlay.views().front().get(), &frame);
    };
    overlay.update(QPointF(250, 200));
    drawNow();
    overlay.update(QPointF(300, 250));
    drawNow();
    EXPECT_EQ(images.puts.size(), 2) << "no image was free";
    images.finishReading();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return images.puts.size() == 3; }));
    putOnScreen();
    EXPECT_EQ(screen, drawnWhole(view, format)) << "both changes are put";

    // Refused by the server: the images are let go, and from the next frame on it draws through
    // Qt's backing store, without asking for images again.
    const QPointer<Platform::FakeFrameImages> refused = &images;
    images.refuse();
    overlay.update(QPointF(320, 260));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !refused && view.frameImage(); }));
    overlay.hide();
    overlay.show(QPointF(10, 10));
    TestSupport::drainEvents();
    EXPECT_EQ(panels.frameImagesMade.size(), 1);
    overlay.hide();
}

TEST_F(PanelsTest, TheRingAppearsAfterTheRingDelayFillsInTheRestAndPopsAwayWhenReady)
{
    CaptureFeedback feedback(clock, panels, &display, [this] { return twoScreens(); });
    // Released before the delay: never shown.
    feedback.arm(QPointF(300, 300), 0.6, 0.2);
    clock.advanceSeconds(0.1);
    feedback.hideHold();
    clock.advanceSeconds(0.5);
    EXPECT_FALSE(feedback.ring());

    feedback.arm(QPointF(300, 300), 0.6, 0.2);
    clock.advanceSeconds(0.19);
    EXPECT_FALSE(feedback.ring());
    clock.advanceSeconds(0.01);
    ASSERT_TRUE(feedback.ring());
    EXPECT_EQ(feedback.ring()->geometry(), QRect(268, 268, 64, 64)) << "centred on the press";
    EXPECT_DOUBLE_EQ(feedback.ringFillSeconds(), 0.4);
    const QPointer<Snaprill::HoldRingView> first(feedback.ring());
    feedback.ready();
    EXPECT_DOUBLE_EQ(feedback.ring()->progress, 1);
    clock.advanceSeconds(0.13);
    EXPECT_TRUE(feedback.ring());
    clock.advanceSeconds(0.01);
    EXPECT_FALSE(feedback.ring());
    ASSERT_TRUE(first) << "the ring's window is kept for the next hold";
    EXPECT_FALSE(first->isPresented());

    // The next hold shows the same window, empty and at its full size again.
    feedback.arm(QPointF(500, 300), 0.6, 0.2);
    clock.advanceSeconds(0.2);
    ASSERT_EQ(feedback.ring(), first.data());
    EXPECT_TRUE(first->isPresented());
    EXPECT_EQ(first->geometry(), QRect(468, 268, 64, 64));
    EXPECT_DOUBLE_EQ(first->progress, 0);
    EXPECT_DOUBLE_EQ(first->scale, 1);
    feedback.hideHold();

    // A fill shorter than 0.05 s still animates for 0.05 s; reduced motion shows a still quarter.
    display.setReduceMotion(true);
    feedback.arm(QPointF(300, 300), 0.21, 0.2);
    clock.advanceSeconds(0.2);
    ASSERT_TRUE(feedback.ring());
    EXPECT_DOUBLE_EQ(feedback.ringFillSeconds(), 0.05);
    EXPECT_DOUBLE_EQ(feedback.ring()->progress, 0.25);
    // Ready before the ring was shown: it never is.
    feedback.arm(QPointF(300, 300), 0.6, 0.2);
    feedback.ready();
    clock.advanceSeconds(1);
    EXPECT_FALSE(feedback.ring());
}

TEST_F(PanelsTest, AReceiptSitsInTheCornerOfTheScreenWhereTheCaptureEndedForItsTime)
{
    CaptureFeedback feedback(clock, panels, &display, [this] { return twoScreens(); });
    QImage picture(400, 100, QImage::Format_RGB32);
    picture.fill(Qt::red);
    feedback.copied(picture, QPointF(1500, 100));
    ASSERT_TRUE(feedback.receipt());
    EXPECT_EQ(feedback.receipt()->label(), QStringLiteral("Copied"));
    EXPECT_EQ(feedback.receiptFrame(), QRectF(1440 + 1920 - 184 - 20, 1080 - 20 - 148, 184, 148));
    clock.advanceSeconds(1.99);
    EXPECT_TRUE(feedback.receipt());
    // After 2 s it fades; the fade's end removes it.
    clock.advanceSeconds(0.01);
    QPointer<Snaprill::ReceiptView> first(feedback.receipt());
    EXPECT_TRUE(TestSupport::waitUntil([&] { return !feedback.receipt(); }, std::chrono::seconds(2)));
    ASSERT_TRUE(first) << "the receipt's window is kept for the next capture";
    EXPECT_FALSE(first->isVisible());

    // The next receipt shows in the same window, sized for its text and for the compositing
    // manager that is gone now.
    panels.setCompositing(false);
    feedback.failed(QPointF(100, 100));
    ASSERT_EQ(feedback.receipt(), first.data());
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(feedback.receipt()->label(), QStringLiteral("Couldn't copy. Check access."));
    EXPECT_EQ(feedback.receiptFrame(), QRectF(1440 - 242 - 20, 900 - 20 - 46, 242, 46));
    EXPECT_EQ(first->bleed(), 0);
    EXPECT_EQ(first->size(), QSize(242, 46));
    clock.advanceSeconds(2.2);
    EXPECT_TRUE(feedback.receipt()) << "a text receipt stays 2.3 s";
    // A new hold removes it at once.
    feedback.arm(QPointF(10, 10), 0.6, 0.2);
    EXPECT_FALSE(feedback.receipt());
    feedback.hideHold();

    // A receipt shown while the last one fades out fades in and stays for its own time.
    feedback.copied(picture, QPointF(100, 100));
    clock.advanceSeconds(2);
    feedback.failed(QPointF(100, 100));
    EXPECT_TRUE(TestSupport::waitUntil(
        [&] { return feedback.receipt() && feedback.receipt()->opacity() == 1; }, std::chrono::seconds(2)));
    clock.advanceSeconds(2.2);
    ASSERT_TRUE(feedback.receipt());
    EXPECT_TRUE(feedback.receipt()->isVisible());
    EXPECT_EQ(feedback.receipt()->label(), QStringLiteral("Couldn't copy. Check access."));
}

TEST_F(PanelsTest, TheReceiptCastsAShadowOnlyWhereACompositingManagerBlendsIt)
{
    QImage picture(400, 100, QImage::Format_RGB32);
    picture.fill(Qt::red);
    for (const bool composited : { true, false }) {
        SCOPED_TRACE(composited ? "with a compositing manager" : "without one");
        panels.setCompositing(composited);
        Snaprill::ReceiptView view(panels, picture, CaptureFeedback::copiedText());
        const int bleed = composited ? Snaprill::ReceiptView::kShadowBleed : 0;
        EXPECT_EQ(view.bleed(), bleed);
        EXPECT_EQ(view.size(), QSize(184 + 2 * bleed, 148 + 2 * bleed));
        if (!composited)
            continue;
        QImage shadow(view.size(), QImage::Format_ARGB32_Premultiplied);
        shadow.fill(Qt::transparent);
        QPainter painter(&shadow);
        view.paintShadow(painter);
        painter.end();
        // Below the card's bottom edge the shadow is darker than beside its top corner, and
        // fades to nothing at the window's edge.
        const int belowCard = bleed + 148 + 3;
        EXPECT_GT(qAlpha(shadow.pixel(bleed + 92, belowCard)), qAlpha(shadow.pixel(bleed + 92, bleed - 4)));
        EXPECT_GT(qAlpha(shadow.pixel(bleed + 92, belowCard)), 8);
        EXPECT_LE(qAlpha(shadow.pixel(bleed + 92, shadow.height() - 1)), 2);
        EXPECT_EQ(qAlpha(shadow.pixel(0, 0)), 0);
    }
    // The card stays where the corner puts it; the window reaches beyond it by the bleed.
    panels.setCompositing(true);
    CaptureFeedback feedback(clock, panels, &display, [this] { return twoScreens(); });
    feedback.copied(picture, QPointF(100, 100));
    ASSERT_TRUE(feedback.receipt());
    const QRectF frame = feedback.receiptFrame();
    EXPECT_EQ(QRectF(feedback.receipt()->geometry()).size(),
        frame.size()
            + QSizeF(2 * Snaprill::ReceiptView::kShadowBleed, 2 * Snaprill::ReceiptView::kShadowBleed));
    // The window goes while the test's panels are still there.
    feedback.hideAll();
    TestSupport::drainEvents();
}

TEST_F(PanelsTest, AWideThumbnailIsLetterboxedInTheReceiptNeverStretched)
{
    QImage wide(800, 50, QImage::Format_RGB32);
    wide.fill(Qt::red);
    Snaprill::ReceiptView view(panels, wide, CaptureFeedback::copiedText());
    QImage card(184, 148, QImage::Format_ARGB32_Premultiplied);
    card.fill(Qt::transparent);
    QPainter painter(&card);
    view.paintCard(painter);
    painter.end();
    // The well is 168 × 103 from (8, 8): the image fills its width and 168/16 points of height
    // around the well's middle; above and below the well shows.
    const int middle = 8 + 103 / 2;
    EXPECT_EQ(QColor(card.pixel(92, middle)), QColor(Qt::red));
    EXPECT_NE(QColor(card.pixel(92, middle - 8)), QColor(Qt::red));
    EXPECT_NE(QColor(card.pixel(92, middle + 8)), QColor(Qt::red));
}

} // namespace
