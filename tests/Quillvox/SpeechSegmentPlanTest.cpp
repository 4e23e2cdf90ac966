#include "Quillvox/Services/Speech/SpeechSegmentPlan.h"

#include "support/TestSupport.h"

#include <cmath>
#include <limits>

using SpeechSegmentPlan::Chunk;

TEST(SpeechSegmentPlan, piecesOwnFortyFiveSecondsWithASecondOfContext)
{
    // 45 s at 16 kHz is one piece; one frame more makes a second piece owning that frame.
    EXPECT_EQ(
        SpeechSegmentPlan::chunks(720'000, 16000), (QList<Chunk> { { 0, 720'000, 0, 45, 0, 720'000 } }));
    EXPECT_EQ(SpeechSegmentPlan::chunks(720'001, 16000),
        (QList<Chunk> {
            { 0, 720'001, 0, 45, 0, 720'000 }, { 704'000, 16'001, 1, 1 + 1.0 / 16000, 720'000, 1 } }));

    const auto three = SpeechSegmentPlan::chunks(16000 * 100, 16000);
    ASSERT_EQ(three.size(), 3);
    EXPECT_EQ(three[1], (Chunk { 704'000, 752'000, 1, 46, 720'000, 720'000 }));
    EXPECT_EQ(three[2], (Chunk { 1'424'000, 176'000, 1, 11, 1'440'000, 160'000 }));
    qint64 owned = 0;
    for (const auto& c : three)
        owned += c.ownedCount;
    EXPECT_EQ(owned, 16000 * 100);

    for (double badRate : { 0.0, 0.5, -1.0, 1'000'000.0, std::numeric_limits<double>::quiet_NaN(),
             std::numeric_limits<double>::infinity() })
        EXPECT_TRUE(SpeechSegmentPlan::chunks(1000, badRate).isEmpty()) << badRate;
    EXPECT_TRUE(SpeechSegmentPlan::chunks(0, 16000).isEmpty());
}
