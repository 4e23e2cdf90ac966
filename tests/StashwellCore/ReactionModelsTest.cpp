/*
 * Checks three small value types behind the GIF picker: the GIF record with its JSON form, the
 * error sentences, and the badge that shows how a delivery is going. The JSON tests start from one
 * valid sample, write it out and read it back, then spoil one key at a time to show that reading
 * gives a whole record or nothing. The badge test is a single sequence in which each step depends
 * on the state left by the one before, so its calls can't be reordered.
 */
#include "StashwellCore/ReactionModels.h"

#include "StashwellCore/ReactionDeliveryState.h"
#include "StashwellCore/ReactionError.h"
#include "support/TestSupport.h"

#include <QJsonDocument>

namespace {

// The values are chosen for the writer: accents and curly quotes for UTF-8, addresses for the
// escaped slashes, and no colon followed by a space, which the compactness check below relies on.
ReactionGIF sampleGIF()
{
    return ReactionGIF { QStringLiteral("42"), QStringLiteral("happy-cat"), QStringLiteral("Café “cat”"),
        QUrl(QStringLiteral("https://static.klipy.com/p/42/xs.gif")),
        QUrl(QStringLiteral("https://static.klipy.com/p/42/hd.gif?v=2")), 498, 280, QStringLiteral("KLIPY") };
}

QJsonObject sampleObject()
{
    return sampleGIF().toJson();
}

} // namespace

TEST(ReactionGIF, WritesAllEightKeysOnOneLineWithEscapedSlashesAndReadsBackEqual)
{
    const QByteArray text = sampleGIF().toJsonBytes();
    EXPECT_FALSE(text.contains('\n'));
    EXPECT_FALSE(text.contains(": "));
    // In the raw string the backslashes are literal. QJsonDocument writes a plain slash by itself,
    // so the escaping is an extra step that a simpler writer would lose.
    EXPECT_TRUE(text.contains(R"("previewURL":"https:\/\/static.klipy.com\/p\/42\/xs.gif")"))
        << text.constData();
    EXPECT_TRUE(text.contains(R"("width":498)"));
    // Text beyond ASCII stays UTF-8, unescaped.
    EXPECT_TRUE(text.contains(QStringLiteral("Café “cat”").toUtf8()));
    EXPECT_EQ(QJsonDocument::fromJson(text).object().keys().size(), 8);

    const auto back = ReactionGIF::fromJsonBytes(text);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, sampleGIF());
}

TEST(ReactionGIF, ReadingFailsWholeOnAnyMissingOrMistypedKeyAndIgnoresExtraKeys)
{
    for (const QString& key : sampleObject().keys()) {
        QJsonObject missing = sampleObject();
        missing.remove(key);
        EXPECT_FALSE(ReactionGIF::fromJson(missing).has_value()) << key.toStdString();
        // A key that is present but null must fail just like one that is absent.
        QJsonObject null = sampleObject();
        null.insert(key, QJsonValue::Null);
        EXPECT_FALSE(ReactionGIF::fromJson(null).has_value()) << key.toStdString();
    }
    // Nothing is converted or rounded: 12.5 is no width, nor is the text "12", and the number 42
    // is no id. The first address lacks its closing bracket, and an empty address is refused too.
    const std::vector<std::pair<QString, QJsonValue>> mistyped {
        { QStringLiteral("width"), 12.5 },
        { QStringLiteral("width"), QStringLiteral("12") },
        { QStringLiteral("height"), true },
        { QStringLiteral("id"), 42 },
        { QStringLiteral("gifURL"), QStringLiteral("http://[::1") },
        { QStringLiteral("previewURL"), QString() },
    };
    for (const auto& [key, value] : mistyped) {
        QJsonObject object = sampleObject();
        object.insert(key, value);
        EXPECT_FALSE(ReactionGIF::fromJson(object).has_value()) << key.toStdString();
    }
    QJsonObject extra = sampleObject();
    extra.insert(QStringLiteral("rating"), QStringLiteral("g"));
    // An empty optional never equals a record, so this also proves that reading succeeded.
    EXPECT_EQ(ReactionGIF::fromJson(extra), sampleGIF());
    // The record checks nothing beyond types.
    QJsonObject odd = sampleObject();
    // Negative sizes and an empty id are accepted, so code that uses a record must check ranges
    // itself.
    odd.insert(QStringLiteral("width"), -3);
    odd.insert(QStringLiteral("id"), QString());
    ASSERT_TRUE(ReactionGIF::fromJson(odd).has_value());
    EXPECT_EQ(ReactionGIF::fromJson(odd)->width, -3);
}

TEST(ReactionError, SentencesAreTheUsersAndCarryNoStatusNumber)
{
    EXPECT_EQ(ReactionError::httpStatus(503).message(),
        QStringLiteral("The GIF service is unavailable. Try again shortly."));
    // The number is left out of the sentence but stays in the field for code that needs it.
    EXPECT_EQ(ReactionError::httpStatus(503).status, 503);
    EXPECT_EQ(
        ReactionError::missingAPIKey().message(), QStringLiteral("GIF search isn\u2019t connected yet."));
    EXPECT_EQ(ReactionError::corruptStore().message(),
        QStringLiteral("Saved reactions could not be read. The original file was preserved."));
    EXPECT_EQ(ReactionFailure::reaction(ReactionError::tooLarge()).message(),
        QStringLiteral("This GIF is too large. Choose a smaller one."));
}

TEST(ReactionDeliveryState, InProgressTakesTheBadgeAndOutcomesLandOnlyOnItsGIF)
{
    const QString downloading = QStringLiteral("Downloading\u2026");
    const QString pasting = QStringLiteral("Pasting\u2026");
    ReactionDeliveryState state;
    // With nothing in progress an outcome has no badge to land on: show() returns false and leaves
    // the state as it was.
    EXPECT_FALSE(state.show(QStringLiteral("A"), QStringLiteral("Pasted")));
    EXPECT_EQ(state, ReactionDeliveryState {});

    EXPECT_TRUE(state.show(QStringLiteral("A"), downloading));
    // A is still downloading, so an outcome for B is refused and A keeps both its id and its
    // status.
    EXPECT_FALSE(state.show(QStringLiteral("B"), QStringLiteral("Pasted")));
    EXPECT_EQ(state.id, QStringLiteral("A"));
    EXPECT_EQ(state.status, downloading);
    EXPECT_TRUE(state.show(QStringLiteral("A"), QStringLiteral("Pasted")));
    EXPECT_EQ(state.status, QStringLiteral("Pasted"));
    // Progress on another GIF moves the badge to it, here after A has finished.
    EXPECT_TRUE(state.show(QStringLiteral("B"), pasting));
    EXPECT_EQ(state.id, QStringLiteral("B"));

    // Three full stops are an outcome, not progress.
    EXPECT_FALSE(state.show(QStringLiteral("C"), QStringLiteral("Downloading...")));
    // The refused call for C must leave B's badge in place.
    EXPECT_EQ(state.id, QStringLiteral("B"));
}
