// Placing a finished dictation through the pasteboard: the paste confirmed or not, the user's
// clipboard given back, and the waits for the desktop to report the new owner.
#include "TextInsertionFixture.h"

using namespace TextInsertionTesting;

TEST_F(TextInsertionFixture, PasteIsConfirmedAtTheFirstPollAndTheUsersClipboardComesBack)
{
    QSignalSpy busy(&service, &TextInsertionService::clickInsertionInProgressChanged);
    click(QStringLiteral("big "));
    EXPECT_TRUE(service.clickInsertionInProgress());
    runToEnd();
    EXPECT_EQ(outcomes.front(), out(Kind::pasted));
    EXPECT_FALSE(service.clickInsertionInProgress());
    EXPECT_EQ(busy.count(), 2);
    EXPECT_EQ(field->value, QStringLiteral("Hello big world"));
    EXPECT_EQ(keys.pastes, 1);
    EXPECT_EQ(elapsed, 50ms);
    EXPECT_EQ(describe(onPasteboardAtPaste),
        QStringList { "public.utf8-plain-text=big  org.nspasteboard.TransientType=" });
    EXPECT_EQ(describe(board.inner.items()), describe(restoredUserItems()));
    EXPECT_TRUE(field->writes.isEmpty()) << "the pasteboard road never writes through accessibility";
}

TEST_F(TextInsertionFixture, UnconfirmablePasteRunsEveryPollBeforeTheRestore)
{
    struct Case {
        const char* name;
        std::function<void()> arrange;
    };
    const Case cases[] = {
        { "value unreadable", [&] { field->value.reset(); } },
        { "no caret", [&] { field->range.reset(); } },
        { "field ignores the paste", [&] { pasteLands = false; } },
        { "caret beyond the text",
            [&] {
                field->range = TextRange { 40, 0 };
            } },
        { "nothing would change",
            [&] {
                field->range = TextRange { 0, 3 };
            } },
    };
    for (const Case& c : cases) {
        SetUp();
        pasteLands = true;
        outcomes.clear();
        elapsed = {};
        c.arrange();
        const QString text = QString::fromLatin1(c.name) == QLatin1String("nothing would change")
            ? QStringLiteral("Hel")
            : QStringLiteral("big ");
        const InsertionOutcome result = place(text);
        EXPECT_EQ(result, (out(Kind::sent, QStringLiteral("Paste sent")))) << c.name;
        EXPECT_EQ(elapsed, 600ms) << c.name;
        EXPECT_EQ(keys.pastes, 1) << c.name;
        keys.pastes = 0;
        EXPECT_EQ(describe(board.inner.items()), describe(restoredUserItems())) << c.name;
    }
}

TEST_F(TextInsertionFixture, AnotherCopyDuringThePollIsLeftOnThePasteboard)
{
    pasteLands = false;
    click(QStringLiteral("big "));
    runToEnd([&](Platform::Duration passed) {
        if (passed == 200ms)
            board.inner.setItems({ item({ { kPlain, "copied meanwhile" } }) });
    });
    EXPECT_EQ(outcomes.front().kind, Kind::sent);
    EXPECT_EQ(describe(board.inner.items()), QStringList { "public.utf8-plain-text=copied meanwhile" });
}

TEST_F(TextInsertionFixture, EmptyUserClipboardStaysEmptyAfterThePaste)
{
    board.inner.setItems({});
    EXPECT_EQ(place(QStringLiteral("big ")).kind, Kind::pasted);
    EXPECT_TRUE(board.inner.items().empty());
}

TEST_F(TextInsertionFixture, SecondClickWhileOneRunsIsRefusedAndLeavesTheFirstAlone)
{
    click(QStringLiteral("big "));
    std::optional<InsertionOutcome> second;
    service.insertFromClick(QStringLiteral("other"), [&](const InsertionOutcome& o) { second = o; });
    ASSERT_TRUE(second);
    EXPECT_EQ(*second, (out(Kind::notPlaced, QStringLiteral("Finishing the previous paste. Thought kept."))));
    EXPECT_TRUE(service.clickInsertionInProgress());
    runToEnd();
    EXPECT_EQ(outcomes.front().kind, Kind::pasted);
    EXPECT_EQ(field->value, QStringLiteral("Hello big world"));
    EXPECT_FALSE(service.clickInsertionInProgress());

    // Once it has ended, the next one runs.
    outcomes.clear();
    EXPECT_EQ(place(QStringLiteral("more ")).kind, Kind::pasted);
}

TEST_F(TextInsertionFixture, TheUntrimmedTextIsPlaced)
{
    workspace.frontmost = 7;
    std::optional<InsertionOutcome> result;
    service.insertFromClick(QStringLiteral(" big\n"), [&](const InsertionOutcome& o) { result = o; });
    ASSERT_TRUE(TestSupport::waitUntil([&] { return result.has_value(); }));
    EXPECT_EQ(field->writes, QStringList { " big\n" });

    workspace.frontmost = kEditor;
    outcomes.clear();
    place(QStringLiteral(" two\n"));
    EXPECT_EQ(describe(onPasteboardAtPaste),
        QStringList { "public.utf8-plain-text= two\n org.nspasteboard.TransientType=" });
}

TEST_F(TextInsertionFixture, WithoutKeyEventsThePasteboardIsNeverTouched)
{
    keys.canPost = false;
    const qint64 countBefore = board.changeCount();
    const InsertionOutcome result = place(QStringLiteral("big "));
    EXPECT_EQ(result, (out(Kind::notPlaced, QStringLiteral("Choose a text field. Thought kept."))));
    EXPECT_EQ(board.changeCount(), countBefore);
    EXPECT_EQ(describe(board.inner.items()), describe(userItems));
    EXPECT_FALSE(service.clickInsertionInProgress());
}

TEST_F(TextInsertionFixture, FailedWriteGivesTheUsersClipboardBack)
{
    const QString choose = QStringLiteral("Choose a text field. Thought kept.");
    // The pasteboard was cleared, then refused the text.
    board.refuseWrites = 1;
    EXPECT_EQ(place(QStringLiteral("big ")), (out(Kind::notPlaced, choose)));
    EXPECT_EQ(describe(board.inner.items()), describe(restoredUserItems()));
    EXPECT_EQ(keys.pastes, 0);
    EXPECT_FALSE(service.clickInsertionInProgress());

    // The pasteboard took the write but does not give the text back.
    SetUp();
    userItems = { item({ { kHtml, "<b>earlier</b>" } }) };
    board.inner.setItems(userItems);
    board.inner.undeliverable = { kPlain };
    outcomes.clear();
    EXPECT_EQ(place(QStringLiteral("big ")), (out(Kind::notPlaced, choose)));
    EXPECT_EQ(describe(board.inner.items()), describe(restoredUserItems()));
    EXPECT_EQ(keys.pastes, 0);
}

TEST_F(TextInsertionFixture, ThePasteWaitsUntilTheNewOwnerIsReportedButNotForever)
{
    board.hideChanges = true;
    click(QStringLiteral("big "));
    runToEnd([&](Platform::Duration passed) {
        if (passed <= 30ms) {
            EXPECT_EQ(keys.pastes, 0) << "pasted before the write was reported, at " << passed.count();
        }
        if (passed == 30ms)
            board.reveal();
    });
    EXPECT_EQ(outcomes.front().kind, Kind::pasted);
    // Reported between the checks at 30 and 40 ms; the first poll comes 50 ms after the chord.
    EXPECT_EQ(elapsed, 40ms + 50ms);
    EXPECT_EQ(describe(board.inner.items()), describe(restoredUserItems()));

    // A desktop that never reports the write: the paste goes ahead after half a second.
    SetUp();
    outcomes.clear();
    elapsed = {};
    keys.pastes = 0;
    board.hideChanges = true;
    EXPECT_EQ(place(QStringLiteral("big ")).kind, Kind::pasted);
    EXPECT_EQ(elapsed, 500ms + 50ms);
    EXPECT_EQ(keys.pastes, 1);
    EXPECT_EQ(describe(board.inner.items()), describe(restoredUserItems()));
    board.reveal();
}
