// The held chooser's pointer selection: which row the pointer of a hold selects and which one
// its release picks.
#include "StashwellApp/SelectionSession.h"

#include <gtest/gtest.h>
#include <limits>

namespace {

// Three rows 82 points high, 7 apart, in a chooser body that starts at (100, 100).
const QHash<QString, QRectF> kRows {
    { QStringLiteral("A"), QRectF(117, 188, 346, 82) },
    { QStringLiteral("B"), QRectF(117, 277, 346, 82) },
    { QStringLiteral("C"), QRectF(117, 366, 346, 82) },
};
const QRectF kEnvelope(76, 100, 404, 400);

TEST(SelectionSession, ARowUnderThePointerWhenShownIsSelectedOnlyAfterThePointerLeftIt)
{
    SelectionSession session(QUuid::createUuid(), QPointF(50, 300), QPointF(200, 200), kRows, kEnvelope);
    EXPECT_TRUE(session.blockedUntilExit.contains(QStringLiteral("A")));
    session.move(QPointF(210, 220));
    EXPECT_FALSE(session.selected);
    session.move(QPointF(210, 300));
    EXPECT_EQ(session.selected, QStringLiteral("B"));
    session.move(QPointF(210, 220));
    EXPECT_EQ(session.selected, QStringLiteral("A"));
}

TEST(SelectionSession, GapsOutsideTheEnvelopeAndBadPointsSelectNothing)
{
    SelectionSession session(QUuid::createUuid(), QPointF(50, 300), QPointF(10, 10), kRows, kEnvelope);
    session.move(QPointF(210, 300));
    EXPECT_EQ(session.selected, QStringLiteral("B"));
    // Between two rows.
    session.move(QPointF(210, 272));
    EXPECT_FALSE(session.selected);
    session.move(QPointF(210, 300));
    // Outside the envelope (the gap between wheel and chooser).
    session.move(QPointF(60, 300));
    EXPECT_FALSE(session.selected);
    session.move(QPointF(210, 300));
    session.move(QPointF(std::numeric_limits<double>::quiet_NaN(), 300));
    EXPECT_FALSE(session.selected);
}

TEST(SelectionSession, NewFramesClearTheSelectionUntilThePointerMoves)
{
    SelectionSession session(QUuid::createUuid(), QPointF(50, 300), QPointF(10, 10), kRows, kEnvelope);
    session.move(QPointF(210, 300));
    ASSERT_EQ(session.selected, QStringLiteral("B"));
    // The same frames again change nothing.
    session.updateGeometry(kRows, kEnvelope);
    EXPECT_EQ(session.selected, QStringLiteral("B"));
    QHash<QString, QRectF> shifted = kRows;
    shifted.remove(QStringLiteral("C"));
    shifted[QStringLiteral("B")].translate(0, 10);
    session.updateGeometry(shifted, kEnvelope);
    EXPECT_FALSE(session.selected);
    // A pointer resting where it was selects again only once it moves.
    session.move(QPointF(210, 300));
    EXPECT_FALSE(session.selected);
    session.move(QPointF(211, 300));
    EXPECT_EQ(session.selected, QStringLiteral("B"));
}

TEST(SelectionSession, AReleasePicksTheSelectedRowOnlyWhereItStillIs)
{
    SelectionSession session(QUuid::createUuid(), QPointF(50, 300), QPointF(10, 10), kRows, kEnvelope);
    // Straight after the session was made, before any move.
    EXPECT_FALSE(session.release(QPointF(210, 300)));
    session.move(QPointF(210, 300));
    EXPECT_EQ(session.release(QPointF(212, 302)), QStringLiteral("B"));
    EXPECT_FALSE(session.selected);
    // Released one step after leaving the row, with no move reported since.
    session.move(QPointF(210, 300));
    EXPECT_FALSE(session.release(QPointF(210, 360)));
}

} // namespace
