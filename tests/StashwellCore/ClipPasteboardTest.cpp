#include "StashwellCore/ClipPasteboard.h"

#include "ClipStoreFixture.h"
#include "Platform/Fake/FakePasteboard.h"
#include "StashwellCore/ClipCapturePolicy.h"

#include <variant>

using namespace ClipTesting;

namespace {

const QString kHtml = QStringLiteral("public.html");
const QString kRtf = QStringLiteral("public.rtf");
const QString kConcealed = QStringLiteral("org.nspasteboard.ConcealedType");

Platform::PasteboardItem boardItem(std::initializer_list<std::pair<QString, QByteArray>> representations)
{
    Platform::PasteboardItem result;
    for (const auto& representation : representations)
        result.representations.push_back(representation);
    return result;
}

using Outcome = std::variant<std::optional<ClipSnapshot>, ClipPasteboardError>;

Outcome capture(Platform::FakePasteboard& board, qint64 limit = 1000,
    const std::optional<QString>& source = std::nullopt, const QSet<QString>& excluded = {})
{
    try {
        return ClipPasteboard::snapshot(board, source, excluded, limit, baseTime());
    } catch (const ClipPasteboardFailure& failure) {
        return failure.error();
    }
}

bool isAbsent(const Outcome& outcome)
{
    const auto* snapshot = std::get_if<std::optional<ClipSnapshot>>(&outcome);
    return snapshot && !snapshot->has_value();
}

} // namespace

TEST(ClipPasteboard, ReadsSupportedTypesInOrderOnceEach)
{
    Platform::FakePasteboard board;
    board.setItems({ boardItem({ { kUtf8, "t" }, { kRtf, "r" },
        { QStringLiteral("com.example.private"), "p" }, { kHtml, "h" }, { kUtf8, "t again" } }) });
    const Outcome outcome = capture(board, 1000, QStringLiteral("org.kde.kate"));
    const auto snapshot = std::get<std::optional<ClipSnapshot>>(outcome);
    ASSERT_TRUE(snapshot);
    EXPECT_EQ(snapshot->items[0].representations,
        (std::vector<ClipRepresentation> { { kHtml, "h" }, { kRtf, "r" }, { kUtf8, "t" } }));
    EXPECT_EQ(snapshot->sourceBundleID, QStringLiteral("org.kde.kate"));
    EXPECT_EQ(snapshot->capturedAt, baseTime());
    // The unsupported type, which may be costly for its owner to make, was never asked for.
    EXPECT_EQ(board.dataRequests(),
        (QStringList { QStringLiteral("0:public.html"), QStringLiteral("0:public.rtf"),
            QStringLiteral("0:public.utf8-plain-text") }));
}

TEST(ClipPasteboard, MarkedExcludedOrUnsupportedContentIsNotRecorded)
{
    Platform::FakePasteboard board;
    // A marker advertised as a whole: no items or data are even asked for.
    board.setItems({ boardItem({ { kUtf8, "pw" } }) }, QSet<QString> { kUtf8, kConcealed });
    EXPECT_TRUE(isAbsent(capture(board)));
    EXPECT_EQ(board.itemTypesCalls(), 0);
    EXPECT_TRUE(board.dataRequests().isEmpty());

    // A marker only an item carries.
    board.setItems({ boardItem({ { kUtf8, "pw" }, { kConcealed, "" } }) }, QSet<QString> { kUtf8 });
    EXPECT_TRUE(isAbsent(capture(board)));
    EXPECT_TRUE(board.dataRequests().isEmpty());

    board.setItems({ boardItem({ { kUtf8, "x" } }) });
    EXPECT_TRUE(isAbsent(capture(board, 1000, QStringLiteral("org.keepassxc.KeePassXC"),
        { QStringLiteral("org.keepassxc.KeePassXC") })));
    EXPECT_FALSE(isAbsent(capture(board, 1000, std::nullopt, { QStringLiteral("org.keepassxc.KeePassXC") })));

    board.setItems({});
    EXPECT_TRUE(isAbsent(capture(board)));
    board.setItems(
        { boardItem({ { kUtf8, "a" } }), boardItem({ { QStringLiteral("com.example.only"), "b" } }) });
    EXPECT_TRUE(isAbsent(capture(board)));
}

TEST(ClipPasteboard, ItemCountAndSizeLimits)
{
    Platform::FakePasteboard board;
    board.setItems(std::vector<Platform::PasteboardItem>(128, boardItem({ { kUtf8, "x" } })));
    EXPECT_FALSE(isAbsent(capture(board)));
    board.setItems(std::vector<Platform::PasteboardItem>(129, boardItem({ { kUtf8, "x" } })));
    EXPECT_EQ(std::get<ClipPasteboardError>(capture(board)), ClipPasteboardError::invalidItems);
    auto many = std::vector<Platform::PasteboardItem>(129, boardItem({ { kUtf8, "x" } }));
    board.setItems(many, QSet<QString> { kUtf8, kConcealed });
    EXPECT_TRUE(isAbsent(capture(board)));

    board.setItems({ boardItem({ { kUtf8, "1234" }, { kPng, "123456" } }) });
    EXPECT_FALSE(isAbsent(capture(board, 10)));
    board.setItems({ boardItem({ { kUtf8, "1234" }, { kPng, "1234567" } }) });
    EXPECT_EQ(std::get<ClipPasteboardError>(capture(board, 10)), ClipPasteboardError::oversized);
    EXPECT_EQ(std::get<ClipPasteboardError>(capture(board, -1)), ClipPasteboardError::oversized);
    board.setItems({ boardItem({ { kUtf8, "" } }) });
    EXPECT_FALSE(isAbsent(capture(board, -1)));
}

TEST(ClipPasteboard, ChangesDuringTheReadAndMissingDataAreErrors)
{
    Platform::FakePasteboard board;
    board.setItems({ boardItem({ { kHtml, "h" }, { kUtf8, "t" } }) });
    board.beforeData = [&](int call) {
        if (call == 1)
            board.bumpChangeCount();
    };
    EXPECT_EQ(std::get<ClipPasteboardError>(capture(board)), ClipPasteboardError::changedDuringRead);

    // A change after the last representation is caught by the final check.
    board.setItems({ boardItem({ { kHtml, "h" }, { kUtf8, "t" } }) });
    const int before = static_cast<int>(board.dataRequests().size());
    board.beforeData = [&](int call) {
        if (call == before + 2)
            board.bumpChangeCount();
    };
    EXPECT_EQ(std::get<ClipPasteboardError>(capture(board)), ClipPasteboardError::changedDuringRead);

    board.beforeData = nullptr;
    board.setItems({ boardItem({ { kHtml, "h" }, { kUtf8, "t" } }) });
    board.undeliverable = { kUtf8 };
    EXPECT_EQ(std::get<ClipPasteboardError>(capture(board)), ClipPasteboardError::unavailableRepresentation);
}

TEST(ClipPasteboard, WritesMarkedItemsOrLeavesTheBoardAlone)
{
    Platform::FakePasteboard board;
    board.setItems({ boardItem({ { kUtf8, "before" } }) });
    const auto unchanged = board.items();
    EXPECT_FALSE(ClipPasteboard::write(snapshot({}), board));
    EXPECT_FALSE(
        ClipPasteboard::write(snapshot({ item({ { QStringLiteral("com.example.x"), "x" } }) }), board));
    EXPECT_FALSE(ClipPasteboard::write(snapshot({ item({ { kUtf8, "a" } }), ClipItem {} }), board));
    EXPECT_FALSE(
        ClipPasteboard::write(snapshot(std::vector<ClipItem>(129, item({ { kUtf8, "a" } }))), board));
    EXPECT_EQ(board.items().size(), unchanged.size());
    EXPECT_EQ(board.items()[0].representations, unchanged[0].representations);

    ASSERT_TRUE(ClipPasteboard::write(
        textSnapshot(QStringLiteral("again"), baseTime(), QStringLiteral("org.kde.kate")), board));
    EXPECT_EQ(board.items()[0].representations,
        (std::vector<std::pair<QString, QByteArray>> { { kUtf8, "again" },
            { ClipCapturePolicy::ownWriteType, "1" },
            { QStringLiteral("org.nspasteboard.source"), "org.kde.kate" } }));
    // Our own write is never captured back.
    EXPECT_TRUE(isAbsent(capture(board)));
}
