// The insertion service's values: the expected field value after a placement, the marks on the
// pasteboard's items, the outcome's record and the bound on the saved clipboard.
#include "TextInsertionFixture.h"

using namespace TextInsertionTesting;

TEST(TextInsertionValues, ExpectedValueReplacesTheSelectionInUtf16UnitsOrAnswersNothing)
{
    struct Case {
        QString before;
        TextRange selection;
        std::optional<QString> expected;
    };
    const QString face = QStringLiteral("a\U0001F600b"); // the emoji is two UTF-16 units
    const Case cases[] = {
        { QStringLiteral("Hello world"), { 6, 0 }, QStringLiteral("Hello big world") },
        { QStringLiteral("Hello world"), { 6, 5 }, QStringLiteral("Hello big ") },
        { QStringLiteral("Hello world"), { 11, 0 }, QStringLiteral("Hello worldbig ") },
        { QString(), { 0, 0 }, QStringLiteral("big ") },
        { face, { 3, 1 }, QStringLiteral("a\U0001F600big ") },
        { QStringLiteral("Hello world"), { 12, 0 }, std::nullopt },
        { QStringLiteral("Hello world"), { 6, 6 }, std::nullopt },
        { QStringLiteral("Hello world"), { -1, 0 }, std::nullopt },
        { QStringLiteral("Hello world"), { 0, -1 }, std::nullopt },
        { face, { 0, 5 }, std::nullopt },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(
            TextInsertionService::expectedValue(c.before, c.selection, QStringLiteral("big ")), c.expected)
            << c.before.toStdString() << " at " << c.selection.location << "+" << c.selection.length;
    }
}

TEST(TextInsertionValues, TextItemIsMarkedTransientAndRestoredItemsAreMarkedRestored)
{
    Platform::FakePasteboard board;
    ASSERT_TRUE(TextInsertionService::writeClipboard(QStringLiteral("big "), board, true));
    EXPECT_EQ(describe(board.items()),
        QStringList { "public.utf8-plain-text=big  org.nspasteboard.TransientType=" });
    ASSERT_TRUE(TextInsertionService::writeClipboard(QStringLiteral("plain"), board, false));
    EXPECT_EQ(describe(board.items()), QStringList { "public.utf8-plain-text=plain" });
    board.acceptsWrites = false;
    EXPECT_FALSE(TextInsertionService::writeClipboard(QStringLiteral("x"), board, true));

    const TextInsertionService::PasteboardSnapshot snapshot {
        item({ { kPlain, "one" }, { kHtml, "<i>one</i>" } }),
        item({ { QStringLiteral("public.png"), "PNG" } })
    };
    EXPECT_EQ(describe(TextInsertionService::restoredClipboardItems(snapshot)),
        (QStringList { "public.utf8-plain-text=one public.html=<i>one</i> org.nspasteboard.RestoredType=",
            "public.png=PNG org.nspasteboard.RestoredType=" }));
    EXPECT_TRUE(TextInsertionService::restoredClipboardItems({}).empty());

    const InsertionOutcome refused
        = out(Kind::notPlaced, QStringLiteral("Saved — couldn’t paste"), QStringLiteral("text-changed"));
    EXPECT_EQ(InsertionOutcome::fromJson(refused.toJson()), refused);
    EXPECT_EQ(InsertionOutcome::fromJson(QJsonObject { { "kind", "pasted" } }), out(Kind::pasted));
    EXPECT_EQ(InsertionOutcome::fromJson(QJsonObject { { "kind", "lost" } }), std::nullopt);
}

// The user's clipboard is kept over a paste only up to the clipboard program's bound for one copy:
// a larger value is never read whole, and what fits comes back.
TEST(TextInsertionValues, TheSavedClipboardIsBoundedWhileItIsRead)
{
    Platform::FakePasteboard board;
    const QByteArray huge(TextInsertionService::kMaxSavedClipboardBytes + 1, 'x');
    board.setItems({ item({ { kPlain, "one" }, { QStringLiteral("public.png"), huge } }),
        item({ { QStringLiteral("public.tiff"), huge } }) });
    EXPECT_EQ(describe(TextInsertionService::restoredClipboardItems(TextInsertionService::snapshot(board))),
        (QStringList { "public.utf8-plain-text=one org.nspasteboard.RestoredType=" }));

    // The bound is for all values together: what is left of it after the first limits the next.
    board.setItems({ item({ { kPlain, "12345" }, { kHtml, "<i>12345</i>" } }),
        item({ { QStringLiteral("public.png"), "PNG" } }) });
    EXPECT_EQ(
        describe(TextInsertionService::restoredClipboardItems(TextInsertionService::snapshot(board, 9))),
        (QStringList { "public.utf8-plain-text=12345 org.nspasteboard.RestoredType=",
            "public.png=PNG org.nspasteboard.RestoredType=" }));
}
