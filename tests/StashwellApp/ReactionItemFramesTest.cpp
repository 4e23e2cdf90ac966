/*
 * Checks how item frames, keyed by strings such as "gif:1", are gathered and cut down to what is
 * on screen. Reports are merged into one map, which also carries the regions under their own
 * viewport keys. The visible part is then worked out from such a map alone, and the region entries
 * do not appear in the result.
 */
#include "StashwellApp/ReactionItemFrames.h"

#include "support/TestSupport.h"

using ReactionItemFrames::FrameMap;

TEST(ReactionItemFrames, KeepsOnlyTheVisiblePartOfItemsInsideTheirOwnRegion)
{
    const QRectF gifViewport(0, 0, 300, 200);
    // Covers y from 220 to 330, leaving a gap below the GIF region, which ends at 200. A GIF at y
    // 230 thus lies inside this region yet outside its own, and must be dropped.
    const QRectF emojiViewport(0, 220, 300, 110);
    struct Case {
        const char* label;
        FrameMap input;
        FrameMap expected;
    };
    // A frame from y 150 to 250 keeps 50 of its 100 height, as the GIF region ends at 200. One
    // starting exactly at 200 overlaps by nothing and is left out rather than kept with zero
    // height.
    const std::vector<Case> cases {
        { "empty", {}, {} },
        { "viewports only", { { "__gifViewport", gifViewport }, { "__emojiViewport", emojiViewport } }, {} },
        { "emoji without its region",
            { { "__gifViewport", gifViewport }, { "emoji:😀", QRectF(0, 230, 30, 30) } }, {} },
        { "GIF without its region",
            { { "__emojiViewport", emojiViewport }, { "gif:1", QRectF(0, 0, 90, 90) } }, {} },
        { "half scrolled out", { { "__gifViewport", gifViewport }, { "gif:1", QRectF(0, 150, 90, 100) } },
            { { "gif:1", QRectF(0, 150, 90, 50) } } },
        { "wholly outside", { { "__gifViewport", gifViewport }, { "gif:1", QRectF(0, 250, 90, 90) } }, {} },
        { "touching the edge", { { "__gifViewport", gifViewport }, { "gif:1", QRectF(0, 200, 90, 90) } },
            {} },
        { "each clipped by its own region",
            { { "__gifViewport", gifViewport }, { "__emojiViewport", emojiViewport },
                { "gif:1", QRectF(10, 10, 90, 90) }, { "emoji:😀", QRectF(10, 300, 30, 40) } },
            { { "gif:1", QRectF(10, 10, 90, 90) }, { "emoji:😀", QRectF(10, 300, 30, 30) } } },
        { "a GIF is not clipped by the emoji region",
            { { "__gifViewport", gifViewport }, { "__emojiViewport", emojiViewport },
                { "gif:1", QRectF(0, 230, 30, 30) } },
            {} },
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReactionItemFrames::visibleItemFrames(c.input), c.expected) << c.label;
}

TEST(ReactionItemFrames, TheLaterReportOfAKeyWins)
{
    FrameMap combined;
    ReactionItemFrames::merge(combined, { { "gif:1", QRectF(0, 0, 10, 10) } });
    ReactionItemFrames::merge(combined, {});
    ReactionItemFrames::merge(
        combined, { { "gif:1", QRectF(5, 5, 10, 10) }, { "gif:2", QRectF(1, 1, 1, 1) } });
    // The later frame replaces the earlier one; uniting them would have given 15 by 15 from the
    // origin.
    EXPECT_EQ(combined.value("gif:1"), QRectF(5, 5, 10, 10));
    EXPECT_EQ(combined.size(), 2);
}
