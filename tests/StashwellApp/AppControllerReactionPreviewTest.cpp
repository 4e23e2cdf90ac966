// The reactions panel held beside a wheel in the clipboard program, over fakes: a hold on the
// reactions petal shows it, the pointer highlights and the release chooses or keeps it.
#include "ReactionsFlowFixture.h"

namespace {

using Family::ClipboardEvent;
using Family::ClipboardPhase;

// A hold on a wheel's reactions petal, the wheel centred at (700, 450): the panel stands at
// (111, 80), 468 × 740. The panel's thumbs-up sits at (20, 100) in the panel, 40 × 40, and a
// second emoji half scrolled out at the panel's top.
class ReactionsPreview : public ReactionsFlow {
protected:
    const QUuid session = QUuid::createUuid();
    const QPointF centre { 700, 450 };
    const QString thumbs = QStringLiteral("emoji:👍");
    const QString party = QStringLiteral("emoji:🎉");
    QList<QUuid> cancelled;
    QList<std::pair<QUuid, QRectF>> prepared;

    void start(bool enabled = true)
    {
        launch();
        model().setReactionsEnabled(enabled);
        app().familyLink().cancelClipboard = [this](const QUuid& s) { cancelled.append(s); };
        app().familyLink().clipboardPrepared = [this](const QUuid& s, const QRectF& bounds) {
            prepared.append({ s, bounds });
        };
    }
    void send(ClipboardPhase phase, QPointF point, std::int32_t pid = kEditor, QUuid which = {})
    {
        app().reactions().receivePreview(
            ClipboardEvent(phase, which.isNull() ? session : which, point, pid, true));
    }
    // The panel lays its items out and reports where they are.
    void reportFrames()
    {
        reactions().onFrames({ { thumbs, QRectF(20, 100, 40, 40) }, { party, QRectF(70, 0, 40, 20) } });
    }
    void prepareAndReport()
    {
        send(ClipboardPhase::prepare, centre);
        ASSERT_TRUE(reactionsPanel->visible);
        reportFrames();
    }
    QPointF onThumbs() const { return { 111 + 30, 80 + 120 }; }
};

TEST_F(ReactionsPreview, ASessionIsRefusedWhenReactionsAreOffOrThereIsNoProgramToPasteInto)
{
    struct Case {
        const char* name;
        bool enabled;
        std::int32_t pid;
    };
    const Case cases[] = { { "switched off", false, kEditor }, { "program gone", true, 999 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start(c.enabled);
        send(ClipboardPhase::prepare, centre, c.pid);
        EXPECT_EQ(cancelled, QList<QUuid> { session });
        EXPECT_FALSE(reactionsPanel->visible);
        EXPECT_FALSE(app().reactions().previewSession());
        cancelled.clear();
        controller.reset();
    }
}

TEST_F(ReactionsPreview, TheHeldPanelStandsBesideTheWheelAndTellsItsOwnerWhereItIs)
{
    start();
    send(ClipboardPhase::prepare, centre);
    ASSERT_TRUE(reactionsPanel->visible);
    EXPECT_TRUE(reactionsPanel->held);
    EXPECT_FALSE(reactionsPanel->key);
    EXPECT_TRUE(reactions().held());
    EXPECT_FALSE(reactions().persistent);
    EXPECT_EQ(reactionsPanel->frame(), QRectF(111, 80, 468, 740));
    ASSERT_TRUE(app().reactions().destination());
    EXPECT_EQ(app().reactions().destination()->pid, kEditor);
    EXPECT_TRUE(cancelled.isEmpty());

    // Every report of the frames sends the bounds; this program's own wheel needs none.
    reportFrames();
    reportFrames();
    ASSERT_EQ(prepared.size(), 2);
    EXPECT_EQ(prepared[0], std::make_pair(session, QRectF(111, 80, 468, 740)));
    app().holdWheel().localReactionSession = session;
    reportFrames();
    EXPECT_EQ(prepared.size(), 2);
}

TEST_F(ReactionsPreview, ThePointerHighlightsTheItemUnderItOnlyOnItsVisiblePart)
{
    start();
    prepareAndReport();
    send(ClipboardPhase::move, onThumbs());
    EXPECT_EQ(reactions().selectedID(), thumbs);
    // Above the panel's top edge, where the half-scrolled item is cut off: nothing.
    send(ClipboardPhase::move, { 111 + 90, 79 });
    EXPECT_FALSE(reactions().selectedID());
    send(ClipboardPhase::move, { 111 + 90, 85 });
    EXPECT_EQ(reactions().selectedID(), party);
    // Another session's steps change nothing.
    send(ClipboardPhase::move, onThumbs(), kEditor, QUuid::createUuid());
    EXPECT_EQ(reactions().selectedID(), party);
    send(ClipboardPhase::cancel, {}, kEditor, QUuid::createUuid());
    EXPECT_TRUE(reactionsPanel->visible);
    send(ClipboardPhase::move, { 5, 5 });
    EXPECT_FALSE(reactions().selectedID());

    send(ClipboardPhase::cancel, {});
    EXPECT_FALSE(reactionsPanel->visible);
    EXPECT_FALSE(app().reactions().previewSession());
}

TEST_F(ReactionsPreview, ReleaseOnTheHighlightedEmojiPastesTheCatalogueEntry)
{
    start();
    prepareAndReport();
    send(ClipboardPhase::move, onThumbs());
    send(ClipboardPhase::release, onThumbs());
    EXPECT_FALSE(app().reactions().previewSession());
    EXPECT_FALSE(reactions().held());
    ASSERT_TRUE(settle([&] { return pasteDone(); }));
    EXPECT_EQ(field->value, QStringLiteral("👍"));
    EXPECT_EQ(model().status(), QStringLiteral("Pasted"));
    // One choice from a panel that was not persistent: it closes.
    EXPECT_FALSE(reactionsPanel->visible);
    // Steps of the ended session change nothing.
    send(ClipboardPhase::release, onThumbs());
    EXPECT_EQ(field->value, QStringLiteral("👍"));
}

TEST_F(ReactionsPreview, ReleaseWithoutAChoiceKeepsThePanelOnlyOnTheLeftHalfOfTheWheel)
{
    struct Case {
        const char* name;
        QPointF release;
        bool kept;
    };
    const Case cases[] = {
        { "10 left of the centre", { 690, 450 }, true },
        { "10 right of the centre", { 710, 450 }, false },
        { "on the rim, left", { 700 - 105, 450 }, true },
        { "just past the rim, left", { 700 - 106, 450 }, false },
        { "not a number", { qQNaN(), 450 }, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start();
        prepareAndReport();
        // Highlighted, but released elsewhere: no choice.
        send(ClipboardPhase::move, onThumbs());
        send(ClipboardPhase::release, c.release);
        EXPECT_EQ(reactionsPanel->visible, c.kept);
        EXPECT_EQ(reactionsPanel->key, c.kept);
        EXPECT_FALSE(reactionsPanel->held);
        EXPECT_EQ(reactions().persistent, c.kept);
        EXPECT_FALSE(app().paste().isBusy());
        EXPECT_EQ(field->value, QString());
        controller.reset();
    }
}

} // namespace
