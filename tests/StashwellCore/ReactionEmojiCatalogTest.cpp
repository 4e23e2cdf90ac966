/*
 * Checks the built-in emoji list and the picker logic that sits on top of it. The catalogue tests
 * first pin the raw embedded text, then the entries parsed from it, then the parser itself on a
 * small made-up input. The presentation tests take those entries and check which group each falls
 * into, and what a combination of query, tab, recent and pinned lists shows. Many expected numbers
 * belong to this exact list, so changing the embedded text means recounting the totals, the group
 * sizes and the search hits.
 */
#include "StashwellCore/ReactionEmojiCatalog.h"

#include "StashwellCore/ReactionEmojiPresentation.h"
#include "support/TestSupport.h"

#include <QHash>
#include <QSet>

namespace {

// Scans from the front and returns a copy of the first match, which is enough because names are
// checked to be unique below. An unknown name records a failure without stopping the test, and the
// caller goes on with an empty emoji.
ReactionEmoji byName(const QString& name)
{
    for (const ReactionEmoji& emoji : ReactionEmojiCatalog::all()) {
        if (emoji.name == name)
            return emoji;
    }
    ADD_FAILURE() << "no emoji named " << name.toStdString();
    return {};
}

QStringList names(const QList<ReactionEmoji>& list)
{
    QStringList result;
    for (const ReactionEmoji& emoji : list)
        result.append(emoji.name);
    return result;
}

} // namespace

TEST(ReactionEmojiCatalog, HoldsTheEmoji15Point1ListExactly)
{
    EXPECT_EQ(ReactionEmojiCatalogText::size, 146'214u);
    const QString text = QString::fromUtf8(ReactionEmojiCatalogText::text);
    // The last line has no newline after it, hence the plus one: 3,772 newlines separate 3,773
    // lines. A newline added at the end of the text would fail here.
    EXPECT_EQ(text.count(u'\n') + 1, 3'773);
    EXPECT_FALSE(text.contains(u'\r'));

    const auto& all = ReactionEmojiCatalog::all();
    // Equal to the line count above, so parsing dropped no line. It must be an ASSERT, because
    // first() and last() below need a list that is not empty.
    ASSERT_EQ(all.size(), 3'773);
    EXPECT_EQ(all.first().glyph, QString::fromUcs4(U"\U0001F600"));
    EXPECT_EQ(all.first().name, QStringLiteral("grinning face"));
    // The longest kind of glyph: a black flag, the tag letters g, b, w, l, s and a closing tag.
    // These seven code points take fourteen UTF-16 units in a QString, so a glyph can't be treated
    // as one character.
    EXPECT_EQ(all.last().glyph,
        QString::fromUcs4(U"\U0001F3F4\U000E0067\U000E0062\U000E0077\U000E006C\U000E0073\U000E007F"));
    EXPECT_EQ(all.last().name, QStringLiteral("flag: Wales"));

    QSet<QString> glyphs;
    QSet<QString> allNames;
    for (const ReactionEmoji& emoji : all) {
        EXPECT_TRUE(emoji.keywords.isEmpty());
        glyphs.insert(emoji.glyph);
        allNames.insert(emoji.name);
    }
    // A set drops repeats, so equal sizes prove that no glyph and no name occurs twice.
    EXPECT_EQ(glyphs.size(), all.size());
    EXPECT_EQ(allNames.size(), all.size());
    // Emoji 15.1 entries are there; skin-tone components are not.
    for (const QString& name : { QStringLiteral("phoenix"), QStringLiteral("head shaking vertically"),
             QStringLiteral("family: adult, adult, child"),
             QStringLiteral("person walking facing right: dark skin tone"),
             QStringLiteral("Japanese “here” button"), QStringLiteral("twelve o’clock"),
             QStringLiteral("flag: Côte d’Ivoire"), QStringLiteral("keycap: #") })
        EXPECT_TRUE(allNames.contains(name)) << name.toStdString();
    EXPECT_FALSE(allNames.contains(QStringLiteral("light skin tone")));
    EXPECT_FALSE(allNames.contains(QStringLiteral("red hair")));
}

TEST(ReactionEmojiCatalog, ParsesTabSeparatedLinesAndSkipsOthers)
{
    // Six lines go in and three entries come out. Tabs before the glyph are skipped, and only the
    // next tab separates glyph from name, so B keeps the tab inside its name. The empty line, the
    // line without a tab and C with its empty name are dropped.
    const auto parsed
        = ReactionEmojiCatalog::parse(u"A\tfirst\n\n\t\tB\tsecond\twith tab\nno tab here\nC\t\nD\tfourth");
    ASSERT_EQ(parsed.size(), 3);
    EXPECT_EQ(parsed.at(0), ReactionEmoji(QStringLiteral("A"), QStringLiteral("first")));
    EXPECT_EQ(parsed.at(1), ReactionEmoji(QStringLiteral("B"), QStringLiteral("second\twith tab")));
    EXPECT_EQ(parsed.at(2), ReactionEmoji(QStringLiteral("D"), QStringLiteral("fourth")));
}

TEST(ReactionEmojiPresentation, GroupsTheCatalogueAsPublished)
{
    QHash<QString, int> counts;
    for (const ReactionEmoji& emoji : ReactionEmojiCatalog::all())
        ++counts[ReactionEmojiPresentation::group(emoji)];
    // The seven counts add up to 3,773, so each emoji of the catalogue lands in one of these
    // groups and none gets an unexpected group name.
    EXPECT_EQ(counts.value(QStringLiteral("Faces")), 143);
    EXPECT_EQ(counts.value(QStringLiteral("People")), 1'386);
    EXPECT_EQ(counts.value(QStringLiteral("Nature")), 124);
    EXPECT_EQ(counts.value(QStringLiteral("Food")), 92);
    EXPECT_EQ(counts.value(QStringLiteral("Travel")), 248);
    EXPECT_EQ(counts.value(QStringLiteral("Objects")), 291);
    EXPECT_EQ(counts.value(QStringLiteral("Symbols")), 1'489);

    // Expected groups are what the rules yield, not what a reader would choose: the crystal ball
    // is under Faces, the skull under People and the hot pepper under Symbols. Tidying the rules
    // moves such entries and also shifts the counts above.
    const std::vector<std::pair<QString, QString>> examples {
        { QStringLiteral("crystal ball"), QStringLiteral("Faces") },
        { QStringLiteral("person facepalming"), QStringLiteral("Faces") },
        { QStringLiteral("dog face"), QStringLiteral("Faces") },
        { QStringLiteral("face with monocle"), QStringLiteral("Faces") },
        { QStringLiteral("dog"), QStringLiteral("Nature") },
        { QStringLiteral("skull"), QStringLiteral("People") },
        { QStringLiteral("thumbs up"), QStringLiteral("People") },
        { QStringLiteral("hand with fingers splayed"), QStringLiteral("People") },
        { QStringLiteral("vulcan salute: dark skin tone"), QStringLiteral("People") },
        { QStringLiteral("hot pepper"), QStringLiteral("Symbols") },
        { QStringLiteral("person walking"), QStringLiteral("Travel") },
        { QStringLiteral("cyclone"), QStringLiteral("Travel") },
        { QStringLiteral("bagel"), QStringLiteral("Food") },
        { QStringLiteral("pile of poo"), QStringLiteral("Objects") },
        { QStringLiteral("red heart"), QStringLiteral("Symbols") },
        { QStringLiteral("robot"), QStringLiteral("Symbols") },
        { QStringLiteral("star-struck"), QStringLiteral("Symbols") },
        { QStringLiteral("keycap: #"), QStringLiteral("Symbols") },
        { QStringLiteral("flag: Japan"), QStringLiteral("Symbols") },
        { QStringLiteral("triangular flag"), QStringLiteral("Travel") },
    };
    for (const auto& [name, group] : examples)
        EXPECT_EQ(ReactionEmojiPresentation::group(byName(name)), group) << name.toStdString();
    // Symbols is also the fallback for an emoji whose name and glyph say nothing.
    EXPECT_EQ(ReactionEmojiPresentation::group(ReactionEmoji(QString(), QStringLiteral("x"))),
        QStringLiteral("Symbols"));
}

TEST(ReactionEmojiPresentation, SearchCoversTheWholeCatalogueWhateverTheTab)
{
    const auto& all = ReactionEmojiCatalog::all();
    // The one recent emoji doesn't match the query, so a search limited to the Recents tab would
    // find nothing.
    const QList<ReactionEmoji> recent { byName(QStringLiteral("dog")) };
    for (const QString& tab :
        { QStringLiteral("Recents"), QStringLiteral("Pinned"), QStringLiteral("Food") }) {
        // The query is trimmed and compared without regard to case, so it becomes "cat". It
        // matches anywhere in a name, even inside a word, which is why "identification" and
        // "application" count among the 14 hits.
        const auto found = ReactionEmojiPresentation::items(all, {}, recent, QStringLiteral(" Cat \n"), tab);
        EXPECT_EQ(found.size(), 14) << tab.toStdString();
        EXPECT_TRUE(names(found).contains(QStringLiteral("identification card")));
        EXPECT_TRUE(names(found).contains(QStringLiteral("Japanese “application” button")));
    }
    // Keywords are searched too, joined by spaces.
    const QList<ReactionEmoji> own { ReactionEmoji(
        QStringLiteral("x"), QStringLiteral("plain"), { QStringLiteral("Happy"), QStringLiteral("Day") }) };
    // "py da" is found only across the join of "Happy" and "Day", and not in the name "plain".
    EXPECT_EQ(
        ReactionEmojiPresentation::items(own, {}, {}, QStringLiteral("py da"), QStringLiteral("All")).size(),
        1);
}

TEST(ReactionEmojiPresentation, AnEmptyQueryListsTheTabsOwnSourceWithoutRepeats)
{
    const auto& all = ReactionEmojiCatalog::all();
    const ReactionEmoji dog = byName(QStringLiteral("dog"));
    const ReactionEmoji bagel = byName(QStringLiteral("bagel"));
    const ReactionEmoji custom(QStringLiteral("not-in-catalogue"), QStringLiteral("custom"));
    const QList<ReactionEmoji> recent { bagel, dog, bagel, custom };
    const QList<ReactionEmoji> pinned { dog, dog };

    // A query of blanks counts as empty. The first of the two bagels keeps its place and the
    // second is dropped, and the custom emoji stays although the catalogue lacks it.
    EXPECT_EQ(ReactionEmojiPresentation::items(
                  all, pinned, recent, QStringLiteral("  "), QStringLiteral("Recents")),
        (QList<ReactionEmoji> { bagel, dog, custom }));
    EXPECT_EQ(ReactionEmojiPresentation::items(all, pinned, recent, QString(), QStringLiteral("Pinned")),
        (QList<ReactionEmoji> { dog }));
    EXPECT_EQ(ReactionEmojiPresentation::items(all, pinned, recent, QString(), QStringLiteral("All")).size(),
        3'773);
    EXPECT_EQ(
        ReactionEmojiPresentation::items(all, pinned, recent, QString(), QStringLiteral("Food")).size(), 92);
    // Tab names are matched exactly: "food" is as unknown as "Stickers", and an unknown tab gives
    // an empty list, not the whole catalogue.
    EXPECT_TRUE(
        ReactionEmojiPresentation::items(all, pinned, recent, QString(), QStringLiteral("food")).isEmpty());
    EXPECT_TRUE(ReactionEmojiPresentation::items(all, pinned, recent, QString(), QStringLiteral("Stickers"))
                    .isEmpty());
    EXPECT_TRUE(
        ReactionEmojiPresentation::items(all, {}, {}, QString(), QStringLiteral("Recents")).isEmpty());
    // The All tab lists what the caller passes in. It falls back neither to the built-in catalogue
    // nor to the pinned and recent lists.
    EXPECT_TRUE(
        ReactionEmojiPresentation::items({}, pinned, recent, QString(), QStringLiteral("All")).isEmpty());
    // The order matters here: the three tabs with a source of their own come first, then the seven
    // groups.
    EXPECT_EQ(ReactionEmojiPresentation::categories(),
        (QStringList { "Recents", "Pinned", "All", "Faces", "People", "Nature", "Food", "Travel", "Objects",
            "Symbols" }));
}
