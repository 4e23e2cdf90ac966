// The dictation design's pure drawing: palette colours, helix and wave points, glyph paths and
// the clay painting helpers.
#include "Family/Clay/ClayPainting.h"
#include "Quillvox/Design/ApprovedIdleWave.h"
#include "Quillvox/Design/ClayColor.h"
#include "Quillvox/Design/ClayHelix.h"
#include "Quillvox/Design/StudyGlyph.h"

#include <QPainter>
#include <cmath>
#include <gtest/gtest.h>
#include <thread>

using Quillvox::ClayColor;

// Checks drawing code that needs no window: colours, point lists, paths and gradient stops are
// compared as values, and shadows by painting into a QImage and reading pixels. The colour, helix,
// wave and glyph tests stand alone. The last two tests work against shadows kept between paints,
// so a shape painted in one can already be made when another runs. For that reason the final test
// picks a size of its own, asks which shadows are wanted, makes them on a second thread, and only
// then paints.
TEST(DesignValues, ClayHexReadsTheLow24BitsAsOpaqueSrgb)
{
    struct Case {
        uint32_t value;
        QColor colour;
    };
    // The top byte is dropped, so 0xAB3F3A33 and 0x3F3A33 give one colour, and 0x0000FF coming out
    // blue fixes the byte order as red, green, blue.
    const Case cases[] = {
        { 0x3F3A33, QColor(63, 58, 51) },
        { 0xAB3F3A33, QColor(63, 58, 51) },
        { 0, QColor(0, 0, 0) },
        { 0xFFFFFF, QColor(255, 255, 255) },
        { 0xFFFFFFFF, QColor(255, 255, 255) },
        { 0x0000FF, QColor(0, 0, 255) },
    };
    for (const Case& c : cases) {
        const QColor colour = ClayColor::clayHex(c.value);
        EXPECT_EQ(colour, c.colour) << std::hex << c.value;
        EXPECT_EQ(colour.alpha(), 255);
        EXPECT_EQ(colour.spec(), QColor::Rgb);
    }
    EXPECT_EQ(ClayColor::clayHex(0xFF3F3A33), ClayColor::quillvoxInk());
}

TEST(DesignValues, PaletteHoldsItsSevenColours)
{
    EXPECT_EQ(ClayColor::quillvoxInk(), QColor(63, 58, 51));
    // Named violet, but the value is an orange: #D9643F, the accent the slider tests pass in.
    EXPECT_EQ(ClayColor::quillvoxViolet(), QColor(217, 100, 63));
    EXPECT_EQ(ClayColor::quillvoxAmber(), QColor(224, 150, 60));
    EXPECT_EQ(ClayColor::quillvoxMint(), QColor(79, 174, 106));
    EXPECT_EQ(ClayColor::claySurface(), QColor(230, 225, 218));
    EXPECT_EQ(ClayColor::clayMuted(), QColor(118, 108, 98));
    EXPECT_EQ(ClayColor::clayShadow(), QColor(150, 132, 110));
}

TEST(DesignValues, HelixStrandsRunEdgeToEdgeAndMirrorEachOther)
{
    const QRectF rect(10, 20, 30.36, 29.04);
    const QList<QPointF> front = Quillvox::ClayHelix::points(rect, 0, 0);
    const QList<QPointF> back = Quillvox::ClayHelix::points(rect, 0, 1);
    ASSERT_EQ(front.size(), 101);
    const double middle = rect.center().y();
    for (const auto& strand : { front, back }) {
        EXPECT_DOUBLE_EQ(strand.first().x(), rect.left());
        EXPECT_NEAR(strand.first().y(), middle, 1e-9);
        EXPECT_NEAR(strand.last().x(), rect.right(), 1e-9);
        EXPECT_NEAR(strand.last().y(), middle, 1e-9);
    }
    // Mirroring alone would also pass for two flat lines, so the largest swing is bounded both
    // ways: between about 5.8 and 9.3 points for a height of 29.04.
    double swing = 0;
    for (qsizetype i = 0; i < front.size(); ++i) {
        EXPECT_NEAR(front[i].y() - middle, -(back[i].y() - middle), 1e-9) << i;
        swing = std::max(swing, std::abs(front[i].y() - middle));
    }
    EXPECT_LE(swing, 0.32 * rect.height() + 1e-9);
    EXPECT_GT(swing, 0.2 * rect.height()); // it does swell

    for (const QPointF& p : Quillvox::ClayHelix::points(QRectF(0, 5, 40, 0), 1.3, 0))
        EXPECT_DOUBLE_EQ(p.y(), 5); // no height: a straight line along the middle
}

TEST(DesignValues, WaveKeepsItsProportionsCentredInAnyCanvas)
{
    using Quillvox::ApprovedIdleWave;
    // Twice as wide as the design: one unit is the height's, and the box is centred across.
    const QSizeF wide(176, 34);
    // The design box is 88 by 34: width alone would allow a scale of 2, but the height allows 1.
    // The box then starts at 44 and the strand runs from 48 to 128, with 17 as its middle line.
    const QList<QPointF> strand = ApprovedIdleWave::strandPoints(wide, 3, 0.7, -1);
    ASSERT_EQ(strand.size(), 81);
    EXPECT_DOUBLE_EQ(strand.first().x(), (176 - 88) / 2.0 + 4);
    EXPECT_DOUBLE_EQ(strand.first().y(), 17);
    EXPECT_NEAR(strand.last().x(), 44 + 84, 1e-9);
    EXPECT_NEAR(strand.last().y(), 17, 1e-9);

    // Taller than the design: centred up and down.
    const QList<QPointF> tall = ApprovedIdleWave::strandPoints(QSizeF(44, 100), 0, 0, 1);
    for (const QPointF& p : tall)
        EXPECT_DOUBLE_EQ(p.y(), 50); // amplitude 0: flat on the middle line

    const QList<QPointF> back = ApprovedIdleWave::strandPoints(wide, 3, 0.7, 1);
    for (qsizetype i = 0; i < strand.size(); ++i)
        EXPECT_NEAR(strand[i].y() - 17, -(back[i].y() - 17), 1e-9);

    // The first size is half the design box, the second the full box. The flag differs too, so
    // neither pair can be had from the other by scaling alone.
    EXPECT_EQ(ApprovedIdleWave::lineWidths(QSizeF(44, 17), true), std::make_pair(1.8, 1.17));
    EXPECT_EQ(ApprovedIdleWave::lineWidths(QSizeF(88, 34), false), std::make_pair(3.0, 1.7));
}

TEST(DesignValues, StudyGlyphsScaleFromTheirDesignSquare)
{
    using Quillvox::StudyGlyph;
    // The rectangle's origin is not added: only its size scales the glyph.
    const QRectF at(100, 100, 32, 32);
    // 32 against a 16-point design square doubles the glyph, so this box is 5, 5, 6, 6 in design
    // points; adding the origin would put it at 110, 110.
    EXPECT_EQ(StudyGlyph::path(QStringLiteral("xmark"), at).boundingRect(), QRectF(10, 10, 12, 12));
    EXPECT_EQ(StudyGlyph::path(QStringLiteral("minus"), at).boundingRect(), QRectF(8, 16, 16, 0));
    EXPECT_EQ(StudyGlyph::path(QStringLiteral("archivebox"), QRectF(0, 0, 16, 16)).boundingRect(),
        QRectF(2, 3, 12, 10));
    // Three elements are a move and two lines, and element 1 is the corner where the stroke turns.
    const QPainterPath check = StudyGlyph::path(QStringLiteral("checkmark"), QRectF(0, 0, 16, 16));
    EXPECT_EQ(check.elementCount(), 3);
    EXPECT_EQ(QPointF(check.elementAt(1)), QPointF(6.7, 10.8));
    EXPECT_TRUE(StudyGlyph::path(QStringLiteral("trash"), at).isEmpty());
    EXPECT_TRUE(StudyGlyph::path(QString(), at).isEmpty());
}

TEST(DesignValues, GradientStopsAndShadowsReadFromQmlValues)
{
    using namespace Family;
    // Bare colours, as QColor or text, are spread evenly over 0 to 1, so the middle one of three
    // lands on 0.5.
    const QGradientStops even = ClayPainting::stopsFromVariant(
        QVariantList { QColor(Qt::red), QStringLiteral("#00ff00"), QColor(Qt::blue) });
    ASSERT_EQ(even.size(), 3);
    EXPECT_EQ(even[1], QGradientStop(0.5, QColor(0, 255, 0)));
    const QGradientStops placed = ClayPainting::stopsFromVariant(
        QVariantList { QVariantMap { { "position", 0.43 }, { "color", QColor(Qt::white) } },
            QVariantMap { { "position", 7 }, { "color", QColor(Qt::black) } } });
    EXPECT_EQ(placed[0].first, 0.43);
    EXPECT_EQ(placed[1].first, 1.0); // clamped
    EXPECT_TRUE(ClayPainting::stopsFromVariant(QVariant()).isEmpty());

    const ClayShadow shadow = ClayShadow::fromVariant(
        QVariantMap { { "color", QColor(0, 0, 0, 40) }, { "radius", 2 }, { "x", 1 }, { "y", 3 } });
    EXPECT_EQ(shadow.offset, QPointF(1, 3));
    EXPECT_EQ(shadow.radius, 2);
    EXPECT_EQ(ClayPainting::shadowReach(shadow), 6);
}

TEST(DesignValues, InnerShadowDarkensOnlyTheSideItComesFrom)
{
    using namespace Family;
    QImage image(60, 60, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    const QPainterPath shape = ClayPainting::roundedRect(QRectF(10, 10, 40, 40), 8);
    {
        // The inner block ends the painter before any pixel is read.
        QPainter p(&image);
        p.fillPath(shape, Qt::white);
        ClayPainting::paintInnerShadow(p, shape, ClayShadow { QColor(0, 0, 0, 200), 4, QPointF(3, 3) });
    }
    // Offset down-right: the shadow hugs the top-left inner edge; the bottom-right stays white.
    EXPECT_LT(qGray(image.pixel(12, 30)), 200);
    EXPECT_GT(qGray(image.pixel(47, 30)), 245);
    EXPECT_EQ(qAlpha(image.pixel(5, 30)), 0); // nothing outside the shape
}

// Shadows are kept between paints; each differing input still draws its own.
TEST(DesignValues, ADropShadowPaintedAgainFollowsItsShapeColourAndPlace)
{
    using namespace Family;
    auto paint = [](const QPainterPath& shape, const ClayShadow& shadow) {
        QImage image(80, 80, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        ClayPainting::paintDropShadow(p, shape, shadow);
        return image;
    };
    const QPainterPath square = ClayPainting::roundedRect(QRectF(20, 20, 30, 30), 4);
    const ClayShadow red { QColor(255, 0, 0, 200), 4, QPointF(0, 0) };
    const QImage first = paint(square, red);
    // The second paint may reuse the kept shadow and must match the first to the pixel.
    EXPECT_EQ(paint(square, red), first);
    EXPECT_GT(qRed(first.pixel(35, 35)), 150);

    // Only the colour differs, so a shadow looked up by shape alone would come out red here.
    const QImage blue = paint(square, { QColor(0, 0, 255, 200), 4, QPointF(0, 0) });
    EXPECT_EQ(qRed(blue.pixel(35, 35)), 0);
    EXPECT_GT(qBlue(blue.pixel(35, 35)), 150);

    // The square from 20 to 50 throws its shadow from 40 to 70, so 25 is clear of it and 65 is
    // well inside.
    const QImage moved = paint(square, { QColor(255, 0, 0, 200), 4, QPointF(20, 20) });
    EXPECT_EQ(qAlpha(moved.pixel(25, 25)), 0);
    EXPECT_GT(qAlpha(moved.pixel(65, 65)), 150);

    // 10 lies 5 points inside this wider shape but 10 outside the first square, so a reused square
    // shadow would leave it empty.
    const QImage wider = paint(ClayPainting::roundedRect(QRectF(5, 20, 70, 30), 4), red);
    EXPECT_GT(qAlpha(wider.pixel(10, 35)), 150);
    EXPECT_EQ(qAlpha(first.pixel(10, 35)), 0);
}

// A wheel names the shadows of its first frame ahead and has them made on another thread: the
// frame then finds them made, drawn exactly as it would have made them itself.
TEST(DesignValues, ShadowsNamedAheadAreMadeElsewhereAndDrawnAsTheirOwn)
{
    using namespace Family;
    constexpr qreal kDpr = 2;
    const ClayShadow drop { QColor(40, 20, 0, 180), 5, QPointF(3, 4) };
    const ClayShadow inner { QColor(0, 0, 0, 150), 3, QPointF(-2, -2) };
    // Shapes no other test (and no earlier run of this one) paints, so that nothing was made before.
    static int run = 0;
    // ++run widens the shape on each pass, 38 and then 39, so a repeated run in one process still
    // starts with nothing made.
    const QSizeF size(37 + ++run, 29);
    const auto paint = [&](QPainter& p, QPointF at) {
        const QPainterPath shape = ClayPainting::roundedRect(QRectF(at, size), 7);
        ClayPainting::paintDropShadow(p, shape, drop);
        p.fillPath(shape, Qt::white);
        ClayPainting::paintInnerShadow(p, shape, inner);
    };
    // shift undoes a change of at: drawn at (15, 13) and shifted by −4, −4, the shape covers the
    // same pixels as at (11, 9). Four points are 8 whole device pixels, so nothing is resampled.
    const auto painted = [&](QPointF at, QPointF shift) {
        QImage image(70, 70, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(kDpr);
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.translate(shift);
        paint(p, at);
        return image;
    };
    const QPointF ahead(11, 9);
    // Runs the same paint code and returns the shadows it wants that are not made yet, in paint
    // order: drop, then inner.
    const auto askFor
        = [&] { return ClayPainting::shadowsAskedFor([&](QPainter& p) { paint(p, ahead); }, kDpr); };

    const QList<ClayPainting::ShadowRequest> asked = askFor();
    ASSERT_EQ(asked.size(), 2);
    EXPECT_FALSE(asked.at(0).inner);
    EXPECT_TRUE(asked.at(1).inner);
    EXPECT_EQ(askFor().size(), 2) << "naming a shadow does not make it";

    // join() waits for the other thread, so the next askFor() sees finished shadows.
    std::thread([&] { ClayPainting::makeShadows(asked); }).join();
    EXPECT_TRUE(askFor().isEmpty()) << "both were made";
    // The same look 4 points further on is made here, on the spot; shifted back, every pixel agrees.
    EXPECT_EQ(painted(ahead, QPointF()), painted(ahead + QPointF(4, 4), QPointF(-4, -4)));
}
