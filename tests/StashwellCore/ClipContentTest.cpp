/*
 * Checks how a clipboard snapshot becomes what is kept and shown. normalize filters and orders the
 * representations of each item, or refuses the snapshot with a ClipStoreError; the fingerprint
 * comparisons run on its output, so that differences in order are settled before hashing. kind and
 * preview are called on items directly: kind goes by the types present, while preview reads the
 * payloads and falls back when one does not decode. ClipCapturePolicy looks at type names and the
 * source application, never at content. No test leaves state for another.
 */
#include "StashwellCore/ClipContent.h"

#include "ClipStoreFixture.h"
#include "StashwellCore/ClipCapturePolicy.h"
#include "StashwellCore/ReactionModels.h"

using namespace ClipTesting;

namespace {

const QString kHtml = QStringLiteral("public.html");
const QString kRtf = QStringLiteral("public.rtf");
const QString kTiff = QStringLiteral("public.tiff");
const QString kUtf16 = QStringLiteral("public.utf16-plain-text");
const QString kReaction = QStringLiteral("com.larkwen.stashwell.reaction-reference");

// A GIF reference that decodes. The title goes in unescaped, so it must hold no quote or
// backslash. A later test alters this text by exact match, so the spacing and spelling of the
// fields must stay: a replacement that finds nothing would quietly test the good payload again.
QByteArray gifJson(const QString& title)
{
    return QStringLiteral(
        R"({"id":"1","slug":"s","title":"%1","previewURL":"https://example.com/p.gif",)"
        R"("gifURL":"https://example.com/g.gif","width":200,"height":150,"provider":"klipy"})")
        .arg(title)
        .toUtf8();
}

} // namespace

TEST(ClipContent, NormalizeKeepsSupportedTypesInOrder)
{
    const ClipSnapshot canonical = ClipContent::normalize(
        snapshot({ item(
            { { kUtf8, "t" }, { QStringLiteral("text/x-private"), "x" }, { kRtf, "r" }, { kHtml, "h" } }) }),
        100);
    ASSERT_EQ(canonical.items.size(), 1u);
    std::vector<QString> types;
    for (const auto& r : canonical.items[0].representations)
        types.push_back(r.type);
    // The order is alphabetical by type name, not the order of the input. The unsupported type is
    // dropped without an error because the item has others that can be kept.
    EXPECT_EQ(types, (std::vector<QString> { kHtml, kRtf, kUtf8 }));
    EXPECT_EQ(canonical.capturedAt, baseTime());
}

TEST(ClipContent, NormalizeRefusesWhatCannotBeKept)
{
    struct Case {
        const char* name;
        ClipSnapshot snapshot;
        qint64 limit;
        ClipStoreError expected;
    };
    // One more than the 128 items allowed; the last is taken off again below to test the limit
    // itself.
    std::vector<ClipItem> tooMany(129, item({ { kUtf8, "x" } }));
    // The limit is 1000 for the 129 one-byte items, so that their number and not their size
    // refuses them. One item with nothing to keep refuses the whole snapshot, even beside a good
    // one. Sizes add up across items: 5 + 6 = 11 bytes against a limit of 10.
    const std::vector<Case> cases {
        { "no items", snapshot({}), 100, ClipStoreError::invalidSnapshot },
        { "129 items", snapshot(tooMany), 1000, ClipStoreError::invalidSnapshot },
        { "type twice", snapshot({ item({ { kUtf8, "a" }, { kUtf8, "b" } }) }), 100,
            ClipStoreError::invalidSnapshot },
        { "one item unsupported",
            snapshot({ item({ { kUtf8, "a" } }), item({ { QStringLiteral("text/x-other"), "b" } }) }), 100,
            ClipStoreError::invalidSnapshot },
        { "only empty payloads", snapshot({ item({ { kUtf8, "" } }) }), 100,
            ClipStoreError::invalidSnapshot },
        { "one byte over", snapshot({ item({ { kUtf8, "12345" } }), item({ { kPng, "123456" } }) }), 10,
            ClipStoreError::snapshotTooLarge },
    };
    for (const Case& c : cases)
        EXPECT_EQ(errorOf([&] { ClipContent::normalize(c.snapshot, c.limit); }), c.expected) << c.name;
    // Exactly at the limit is kept; 128 items are kept.
    EXPECT_EQ(errorOf([&] {
        // 5 + 5 = 10 bytes, so the limit itself is still allowed.
        ClipContent::normalize(snapshot({ item({ { kUtf8, "12345" }, { kPng, "12345" } }) }), 10);
    }),
        std::nullopt);
    tooMany.pop_back();
    EXPECT_EQ(errorOf([&] { ClipContent::normalize(snapshot(tooMany), 1000); }), std::nullopt);
}

TEST(ClipContent, FingerprintFollowsContentNotOrderOrSource)
{
    const auto canonicalItems = [](const ClipSnapshot& s) { return ClipContent::normalize(s, 1000).items; };
    const QString one
        = ClipContent::fingerprint(canonicalItems(snapshot({ item({ { kUtf8, "a" }, { kHtml, "b" } }) })));
    // Differs from the first in type order, capture time and source, none of which may change the
    // fingerprint.
    const QString reordered = ClipContent::fingerprint(canonicalItems(
        snapshot({ item({ { kHtml, "b" }, { kUtf8, "a" } }) }, later(60), QStringLiteral("x"))));
    // The same two representations, but in two items instead of one: the boundary between items is
    // part of the content.
    const QString split = ClipContent::fingerprint(
        canonicalItems(snapshot({ item({ { kHtml, "b" } }), item({ { kUtf8, "a" } }) })));
    EXPECT_EQ(one, reordered);
    EXPECT_NE(one, split);
    // SHA-256 gives 32 bytes, written as 64 hex digits.
    EXPECT_EQ(one.size(), 64);

    // The framing is fixed: counts and lengths are 8-byte big-endian numbers.
    QByteArray framed;
    // First a count of 1, then the type name's length, 0x16 = 22 bytes, and the name, then the
    // payload's length, 2, and the payload. The lengths keep neighbouring fields apart: without
    // them "ab" and "c" would hash like "a" and "bc".
    framed.append(QByteArray::fromHex("0000000000000001"));
    framed.append(QByteArray::fromHex("0000000000000016")).append("public.utf8-plain-text");
    framed.append(QByteArray::fromHex("0000000000000002")).append("hi");
    EXPECT_EQ(ClipContent::fingerprint({ item({ { kUtf8, "hi" } }) }),
        QString::fromLatin1(QCryptographicHash::hash(framed, QCryptographicHash::Sha256).toHex()));
}

TEST(ClipContent, KindOfItems)
{
    // Within one item a file URL outranks a picture, and a picture outranks text.
    EXPECT_EQ(ClipContent::kind({ item({ { kFileURL, "file:///a" }, { kPng, "p" } }) }), ClipKind::file);
    EXPECT_EQ(ClipContent::kind({ item({ { kPng, "p" }, { kUtf8, "t" } }) }), ClipKind::image);
    // The type alone decides: "{}" is no readable GIF reference, yet the item counts as an image.
    EXPECT_EQ(ClipContent::kind({ item({ { kReaction, "{}" } }) }), ClipKind::image);
    EXPECT_EQ(ClipContent::kind({ item({ { kRtf, "r" } }), item({ { kHtml, "h" } }) }), ClipKind::text);
    // Between items there is no ranking: text and a picture in separate items are mixed, while the
    // same two types in one item are an image.
    EXPECT_EQ(ClipContent::kind({ item({ { kUtf8, "t" } }), item({ { kPng, "p" } }) }), ClipKind::mixed);
}

TEST(ClipContent, PreviewLines)
{
    struct Case {
        const char* name;
        std::vector<ClipItem> items;
        QString expected;
    };
    // The length is given because the bytes contain zeros, at which a plain C string would end.
    // The mark FE FF announces big-endian text.
    QByteArray utf16Be("\xfe\xff\x00h\x00i", 6);
    // A readable GIF title or file name comes before plain text, and plain text before the general
    // names "Formatted text" and "Image". A payload that does not decode is passed over for the
    // next choice instead of leaving the line empty. Several text items are joined with line
    // breaks.
    const std::vector<Case> cases {
        { "gif", { item({ { kReaction, gifJson(QStringLiteral("Party")) } }) },
            QStringLiteral("GIF · Party") },
        { "gif that does not decode falls to text",
            { item({ { kReaction, "{\"title\":\"x\"}" }, { kUtf8, "caption" } }) },
            QStringLiteral("caption") },
        { "file name", { item({ { kFileURL, "file:///home/u/Report%20Q1.pdf" }, { kUtf8, "ignored" } }) },
            QStringLiteral("Report Q1.pdf") },
        { "folder", { item({ { kFileURL, "file:///home/u/Photos/" } }) }, QStringLiteral("Photos") },
        { "utf16 with byte-order mark", { item({ { kUtf16, utf16Be } }) }, QStringLiteral("hi") },
        { "utf16 without mark is little-endian", { item({ { kUtf16, QByteArray("h\0i\0", 4) } }) },
            QStringLiteral("hi") },
        { "invalid utf8 falls through", { item({ { kUtf8, "\xff\xfe\xfd" }, { kRtf, "r" } }) },
            QStringLiteral("Formatted text") },
        { "rtf only", { item({ { kRtf, "{\\rtf1}" } }) }, QStringLiteral("Formatted text") },
        { "tiff only", { item({ { kTiff, "II*" } }) }, QStringLiteral("Image") },
        { "two text items", { item({ { kUtf8, "one\ntwo" } }), item({ { kUtf8, "three" } }) },
            QStringLiteral("one\ntwo\nthree") },
    };
    for (const Case& c : cases)
        EXPECT_EQ(ClipContent::preview(c.items), c.expected) << c.name;
}

TEST(ClipContent, APreviewCallsAGIFWhatTheReactionsDecoderReadsAsOne)
{
    // The preview and every other reader of a GIF reference go by the one decoder.
    const QByteArray good = gifJson(QStringLiteral("Party"));
    // Each entry after the first changes one thing: a fractional width, a numeric id, an empty GIF
    // address, no provider, an unknown extra field. replace() works in place, hence the copies.
    // Which of them decode is not laid down here, only that preview and decoder agree.
    const QList<QByteArray> payloads {
        good,
        QByteArray(good).replace("\"width\":200", "\"width\":200.5"),
        QByteArray(good).replace("\"id\":\"1\"", "\"id\":1"),
        QByteArray(good).replace("https://example.com/g.gif", ""),
        QByteArray(good).replace(",\"provider\":\"klipy\"", ""),
        QByteArray(good).replace("{", "{\"extra\":[1,2],"),
    };
    for (const QByteArray& payload : payloads) {
        const QString preview = ClipContent::preview({ item({ { kReaction, payload } }) });
        const auto gif = ReactionGIF::fromJsonBytes(payload);
        EXPECT_EQ(preview.startsWith(QStringLiteral("GIF · ")), gif.has_value()) << payload.toStdString();
        if (gif) {
            EXPECT_EQ(preview, QStringLiteral("GIF · ") + gif->title);
        }
    }
}

TEST(ClipContent, FileNamesOfFilesAndFolders)
{
    // Percent escapes are decoded and trailing slashes ignored, however many. The root has no name
    // of its own and shows as "/".
    const std::pair<const char*, QString> cases[] {
        { "file:///home/u/Report%20Q1.pdf", QStringLiteral("Report Q1.pdf") },
        { "file:///home/u/Photos/", QStringLiteral("Photos") },
        { "file:///home/u/Photos//", QStringLiteral("Photos") },
        { "file:///", QStringLiteral("/") },
    };
    for (const auto& [url, name] : cases)
        EXPECT_EQ(ClipContent::fileName(QUrl(QString::fromLatin1(url))), name) << url;
}

TEST(ClipContent, PreviewCutsAtFourThousandCharactersNotCodeUnits)
{
    EXPECT_EQ(ClipContent::preview({ item({ { kUtf8, QByteArray(10000, 'x') } }) }).size(), 4000);
    // A flag is one character of two surrogate pairs; a cut must never split it.
    const QString flag = QStringLiteral("🇩🇪");
    // 4001 flags are one character over the limit. Each takes 4 code units, so the cut text has
    // 4000 * 4 = 16000; counting code units would have kept only 1000 flags.
    QString flags;
    for (int i = 0; i < 4001; ++i)
        flags += flag;
    const QString cut = ClipContent::preview({ item({ { kUtf8, flags.toUtf8() } }) });
    EXPECT_EQ(cut.size(), 4000 * flag.size());
}

TEST(ClipCapturePolicy, IgnoresMarkersAndExcludedSources)
{
    const QSet<QString> excluded { QStringLiteral("org.keepassxc.KeePassXC") };
    // One marker type is enough, even next to plain text and with no source or exclusions given.
    EXPECT_TRUE(ClipCapturePolicy::shouldIgnore(
        { kUtf8, QStringLiteral("org.nspasteboard.ConcealedType") }, std::nullopt, {}));
    EXPECT_TRUE(
        ClipCapturePolicy::shouldIgnore({ kUtf8, ClipCapturePolicy::ownWriteType }, std::nullopt, {}));
    EXPECT_TRUE(
        ClipCapturePolicy::shouldIgnore({ kUtf8 }, QStringLiteral("org.keepassxc.KeePassXC"), excluded));
    // An unknown source matches no exclusion, so the clip is captured.
    EXPECT_FALSE(ClipCapturePolicy::shouldIgnore({ kUtf8 }, std::nullopt, excluded));
    EXPECT_FALSE(ClipCapturePolicy::shouldIgnore({ kUtf8 }, QStringLiteral("org.kde.kate"), excluded));
    // Adding or removing a type in either list means changing these numbers as well.
    EXPECT_EQ(ClipCapturePolicy::ignoredTypes().size(), 9);
    EXPECT_EQ(ClipCapturePolicy::supportedTypes().size(), 13);
    // supportedTypes() is called twice for one range, so it has to return the same container both
    // times; iterators from two copies could not be compared.
    EXPECT_TRUE(std::is_sorted(
        ClipCapturePolicy::supportedTypes().begin(), ClipCapturePolicy::supportedTypes().end()));
}
