/*
 * Drives the model through a hand-moved clock and checks its capture state, receipts, notices and
 * change signals. No test waits in real time: it calls setters, advances the clock by seconds and
 * reads the model back, so a timer can be checked just before and just after it is due. Receipts
 * go through a dwell and a short fade before they clear, while notices flash a symbol for two
 * seconds. Most tests share a fixture that pairs a fresh clock with a fresh model; the lifetime
 * test builds its own pair so that the model can go first.
 */
#include "Quillvox/Models/AppModel.h"

#include "Platform/Fake/ManualClock.h"
#include "support/TestSupport.h"

#include <QSignalSpy>

using Quillvox::AppModel;
using Quillvox::CaptureState;

namespace {

class AppModelTest : public ::testing::Test {
protected:
    void advance(double seconds) { clock.advanceSeconds(seconds); }

    // Declared before the model because members are built in order and destroyed in reverse: the
    // clock exists when the model is made from it and is still there when the model goes.
    Platform::ManualClock clock;
    AppModel model { clock };
};

} // namespace

TEST(CaptureStateTest, EqualWhenCaseAndPayloadAreEqual)
{
    const QDateTime start(QDate(2026, 3, 1), QTime(8, 0, 0, 250), Qt::UTC);
    EXPECT_EQ(CaptureState::recording(start), CaptureState::recording(start));
    // The start time counts to the millisecond: 08:00:00.250 and 08:00:00.251 are different
    // recordings.
    EXPECT_NE(CaptureState::recording(start), CaptureState::recording(start.addMSecs(1)));
    EXPECT_EQ(CaptureState::failed(QStringLiteral("No mic")), CaptureState::failed(QStringLiteral("No mic")));
    EXPECT_NE(CaptureState::failed(QStringLiteral("No mic")), CaptureState::failed(QStringLiteral("no mic")));
    EXPECT_NE(CaptureState::idle(), CaptureState::arming());
    // A failure without any text is still a failure, so the case is compared as well as the
    // payload.
    EXPECT_NE(CaptureState::failed(QString()), CaptureState::idle());
    EXPECT_EQ(CaptureState::saving(), CaptureState::saving());
}

TEST_F(AppModelTest, StartsWithTheDocumentedValues)
{
    EXPECT_EQ(model.captureState(), CaptureState::idle());
    EXPECT_TRUE(model.isStackVisible());
    EXPECT_FALSE(model.historyReadRequestID().isNull());
    EXPECT_FALSE(model.receipt());
    EXPECT_FALSE(model.transientMessage());
    EXPECT_TRUE(model.pendingTranscriptionIDs().isEmpty());
    EXPECT_EQ(model.audioLevel(), 0);
    // Each model has its own read request.
    AppModel other(clock);
    EXPECT_NE(other.historyReadRequestID(), model.historyReadRequestID());
}

TEST_F(AppModelTest, EveryChangeIsPublishedOnItsOwnAndForTheWholeModel)
{
    QSignalSpy level(&model, &AppModel::audioLevelChanged);
    QSignalSpy state(&model, &AppModel::captureStateChanged);
    QSignalSpy whole(&model, &AppModel::modelChanged);
    model.setAudioLevel(0.4);
    model.setCaptureState(CaptureState::arming());
    model.setAudioLevel(0.4); // unchanged: nothing to publish
    EXPECT_EQ(level.count(), 1);
    EXPECT_EQ(state.count(), 1);
    // Two, not three: one for the first level and one for the state; the repeated 0.4 adds nothing
    // here either.
    EXPECT_EQ(whole.count(), 2);
    EXPECT_EQ(model.property("audioLevel").toDouble(), 0.4);
}

TEST_F(AppModelTest, ReceiptDwellsByKindThenFades)
{
    struct Case {
        const char* name;
        bool failure;
        bool recoverable;
        double dwell; // < 0: stays
    };
    // Being recoverable outweighs success or failure: both recoverable kinds dwell 5 seconds. Only
    // a failure that can't be recovered stays until it is cleared.
    const Case cases[] = {
        { "success", false, false, 1.0 },
        { "recoverable success", false, true, 5.0 },
        { "recoverable failure", true, true, 5.0 },
        { "failure", true, false, -1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QUuid note = QUuid::createUuid();
        model.showReceipt(QStringLiteral("Pasted"), c.failure, note, c.recoverable);
        EXPECT_EQ(model.receiptIsFailure(), c.failure);
        EXPECT_EQ(model.receiptNoteID(), note);
        if (c.dwell < 0) {
            advance(600);
            EXPECT_EQ(model.receipt(), QStringLiteral("Pasted"));
            EXPECT_FALSE(model.receiptFading());
            model.clearReceipt();
            continue;
        }
        advance(c.dwell - 0.1);
        EXPECT_FALSE(model.receiptFading());
        advance(0.1);
        EXPECT_TRUE(model.receiptFading());
        // The fade lasts 0.18 seconds: at 0.17 the text is still held, and 0.01 later the receipt
        // and its note go together.
        advance(0.17);
        EXPECT_EQ(model.receipt(), QStringLiteral("Pasted"));
        advance(0.01);
        EXPECT_FALSE(model.receipt());
        EXPECT_FALSE(model.receiptNoteID());
        EXPECT_FALSE(model.receiptFading());
    }
}

TEST_F(AppModelTest, HoveringOrFocusingHoldsTheCountdown)
{
    model.showReceipt(QStringLiteral("Copied"), false, std::nullopt, false);
    advance(0.5);
    model.setReceiptHovered(true);
    advance(3.0);
    EXPECT_FALSE(model.receiptFading());
    model.setReceiptHovered(false);
    // Focus takes over with no clock time in between, so the dwell stays at the 0.5 seconds used
    // so far.
    model.setReceiptFocused(true);
    advance(2.0);
    model.setReceiptFocused(false);
    // About half a second of the dwell is left.
    advance(0.4);
    EXPECT_FALSE(model.receiptFading());
    // 0.5 + 0.4 + 0.2 makes 1.1 counted seconds, past the dwell of 1.0; the 5 held seconds don't
    // count.
    advance(0.2);
    EXPECT_TRUE(model.receiptFading());
    advance(0.18);
    EXPECT_FALSE(model.receipt());
}

TEST_F(AppModelTest, ANewReceiptReplacesOneThatIsFading)
{
    model.setFinishing(true);
    model.showReceipt(QStringLiteral("Pasted"), false, std::nullopt, false);
    EXPECT_FALSE(model.finishing());
    advance(1.0);
    ASSERT_TRUE(model.receiptFading());
    model.setReceiptHovered(true);
    model.showReceipt(QStringLiteral("Saved"), false, std::nullopt, false);
    EXPECT_FALSE(model.receiptFading());
    // A hover carried over from the old receipt would hold the new one's countdown, and it would
    // never fade below.
    EXPECT_FALSE(model.receiptHovered());
    // The first receipt's clearing never runs.
    advance(0.5);
    EXPECT_EQ(model.receipt(), QStringLiteral("Saved"));
    advance(0.5);
    advance(0.18);
    EXPECT_FALSE(model.receipt());
}

TEST_F(AppModelTest, ClearingRemovesAtOnceAndKeepsTheFailureFlag)
{
    model.showReceipt(QStringLiteral("Couldn’t finish"), true, QUuid::createUuid(), true);
    // Set after the receipt is shown, since showing one resets it; otherwise the check after
    // clearing would prove nothing.
    model.setFinishing(true);
    model.clearReceipt();
    EXPECT_FALSE(model.receipt());
    EXPECT_FALSE(model.receiptNoteID());
    EXPECT_FALSE(model.finishing());
    EXPECT_TRUE(model.receiptIsFailure());
    advance(10);
    EXPECT_FALSE(model.receipt());
    model.showReceipt(QStringLiteral("Pasted"), false, std::nullopt, false);
    EXPECT_FALSE(model.receiptIsFailure());
}

TEST_F(AppModelTest, NoticesFlashTheSymbolOfTheirWords)
{
    // Matching ignores case, and "copied" is looked for ahead of "ready", as the second row has
    // both. Words that match neither get the exclamation mark.
    const std::pair<const char*, const char*> cases[] = {
        { "Text COPIED to the clipboard", "doc.on.doc.fill" },
        { "Ready and copied", "doc.on.doc.fill" },
        { "Your thought is Ready", "checkmark" },
        { "The microphone went away", "exclamationmark" },
    };
    for (const auto& [notice, symbol] : cases) {
        SCOPED_TRACE(notice);
        model.setTransientMessage(QString::fromUtf8(notice));
        EXPECT_EQ(model.feedbackSymbol(), QString::fromLatin1(symbol));
    }
    // The same text again flashes again: the timer starts over.
    advance(1.5);
    model.setTransientMessage(model.transientMessage());
    // 3 seconds after the first flash, but only 1.5 into the repeated one, so the symbol is still
    // up.
    advance(1.5);
    EXPECT_TRUE(model.feedbackSymbol());
    // No notice flashes nothing and leaves the running timer alone.
    model.setTransientMessage(std::nullopt);
    EXPECT_TRUE(model.feedbackSymbol());
    advance(0.5);
    EXPECT_FALSE(model.feedbackSymbol());
}

TEST_F(AppModelTest, TheLastNoticeDecidesWhenTheFlashEnds)
{
    model.setTransientMessage(QStringLiteral("first"));
    advance(1.5);
    model.setTransientMessage(QStringLiteral("second"));
    // 3.4 seconds in, well past the first notice's end at 2.0; the second runs from 1.5 to 3.5.
    advance(1.9);
    EXPECT_EQ(model.transientMessage(), QStringLiteral("second"));
    EXPECT_EQ(model.feedbackSymbol(), QStringLiteral("exclamationmark"));
    advance(0.1);
    EXPECT_FALSE(model.transientMessage());
    EXPECT_FALSE(model.feedbackSymbol());
}

TEST_F(AppModelTest, TheFlashEndsAFailedCaptureOnly)
{
    model.setCaptureState(CaptureState::failed(QStringLiteral("No microphone")));
    model.setTransientMessage(QStringLiteral("No microphone"));
    advance(1.9);
    EXPECT_TRUE(model.captureState().is(CaptureState::Case::failed));
    advance(0.1);
    EXPECT_EQ(model.captureState(), CaptureState::idle());

    const auto recording = CaptureState::recording(clock.wallNow());
    model.setCaptureState(recording);
    model.setTransientMessage(QStringLiteral("Something"));
    advance(2);
    // The flash has ended here too, but only a failed state is turned back to idle; a running
    // recording must survive a notice.
    EXPECT_EQ(model.captureState(), recording);
}

TEST(AppModelLifetimeTest, TimersOfAGoneModelDoNothing)
{
    Platform::ManualClock clock;
    {
        // The inner scope destroys the model while its receipt and flash timers are still pending
        // and the clock lives on.
        AppModel model(clock);
        model.showReceipt(QStringLiteral("Pasted"), false, std::nullopt, false);
        model.flash(QStringLiteral("checkmark"));
    }
    EXPECT_EQ(clock.activeTimerCount(), 0);
    // Goes past both due times, so a callback left behind would run against the destroyed model.
    clock.advanceSeconds(10);
}
