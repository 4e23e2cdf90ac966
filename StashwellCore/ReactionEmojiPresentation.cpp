/*
 * Sorts emoji into groups and builds the list the grid shows. The group is computed afresh from
 * name and glyph whenever a group tab is listed, and nothing is stored on the emoji. Tabs and
 * groups are tied together only by their text, so a name must be spelled the same in the tab list,
 * the range table and the comparisons.
 */
#include "StashwellCore/ReactionEmojiPresentation.h"

#include "StashwellCore/ReactionJson.h"

#include <QSet>
#include <array>
#include <vector>

namespace ReactionEmojiPresentation {

namespace {

// Both ends are inclusive.
struct Range {
    char32_t first;
    char32_t last;
};

struct GroupRanges {
    const char* name;
    std::vector<Range> ranges;
};

// Tested in this order; the first matching group wins (so U+1F590–U+1F596 is People, although it
// lies inside an Objects range).
const std::array<GroupRanges, 5>& groupRanges()
{
    static const std::array<GroupRanges, 5> table { {
        { "People",
            { { 0x1F44A, 0x1F450 }, { 0x1F466, 0x1F487 }, { 0x1F590, 0x1F596 }, { 0x1F9D0, 0x1F9DD },
                { 0x1FAF0, 0x1FAF8 } } },
        { "Nature",
            { { 0x1F330, 0x1F335 }, { 0x1F337, 0x1F343 }, { 0x1F400, 0x1F43E }, { 0x1F980, 0x1F9AE } } },
        { "Food", { { 0x1F345, 0x1F37F }, { 0x1F950, 0x1F96F } } },
        { "Travel", { { 0x1F300, 0x1F329 }, { 0x1F3D4, 0x1F3DF }, { 0x1F680, 0x1F6FF } } },
        { "Objects", { { 0x1F4A0, 0x1F5FF }, { 0x1F9E0, 0x1F9FF } } },
    } };
    return table;
}

} // namespace

const QStringList& categories()
{
    static const QStringList names {
        QStringLiteral("Recents"),
        QStringLiteral("Pinned"),
        QStringLiteral("All"),
        QStringLiteral("Faces"),
        QStringLiteral("People"),
        QStringLiteral("Nature"),
        QStringLiteral("Food"),
        QStringLiteral("Travel"),
        QStringLiteral("Objects"),
        QStringLiteral("Symbols"),
    };
    return names;
}

QString group(const ReactionEmoji& emoji)
{
    const QString name = emoji.name.toLower();
    // The name is tested before any range, so "cat face" (U+1F431) is Faces although its code
    // point lies in a Nature range.
    for (const char* word : { "face", "smil", "laugh", "cry" }) {
        if (name.contains(QLatin1String(word)))
            return QStringLiteral("Faces");
    }
    // Must come before the next step, since taking the first element of an empty list is
    // undefined.
    if (emoji.glyph.isEmpty())
        return QStringLiteral("Symbols");
    // Only the first code point decides, so a skin tone or joined sequence follows its base:
    // U+1F44B U+1F3FD is looked up as U+1F44B and gives People.
    const char32_t first = emoji.glyph.toUcs4().constFirst();
    for (const GroupRanges& group : groupRanges()) {
        for (const Range& range : group.ranges) {
            if (first >= range.first && first <= range.last)
                return QString::fromLatin1(group.name);
        }
    }
    return QStringLiteral("Symbols");
}

QList<ReactionEmoji> items(const QList<ReactionEmoji>& catalog, const QList<ReactionEmoji>& pinned,
    const QList<ReactionEmoji>& recent, const QString& query, const QString& category)
{
    const QString needle = query.trimmed().toLower();
    // Stays on the catalogue when there is search text, even on the Recents or Pinned tab.
    const QList<ReactionEmoji>* source = &catalog;
    if (needle.isEmpty() && category == QStringLiteral("Recents"))
        source = &recent;
    else if (needle.isEmpty() && category == QStringLiteral("Pinned"))
        source = &pinned;
    const bool listWhole = category == QStringLiteral("All") || category == QStringLiteral("Recents")
        || category == QStringLiteral("Pinned");

    QList<ReactionEmoji> result;
    QSet<QString> seen;
    for (const ReactionEmoji& emoji : *source) {
        // A glyph counts as seen whether or not it is then kept.
        const QString key = ReactionJson::identityKey(emoji.glyph);
        // The first entry with a given key wins, which keeps the source order; a later duplicate
        // is dropped even if its name would have matched the search.
        if (seen.contains(key))
            continue;
        seen.insert(key);
        bool keep = false;
        if (!needle.isEmpty()) {
            // Keywords are joined with spaces, so a search can span two neighbouring keywords but
            // cannot match across them without the space.
            keep = emoji.glyph.contains(needle) || emoji.name.toLower().contains(needle)
                || emoji.keywords.join(u' ').toLower().contains(needle);
        } else {
            // A category that is neither a whole-list tab nor a group name matches nothing and
            // gives an empty list.
            keep = listWhole || group(emoji) == category;
        }
        if (keep)
            result.append(emoji);
    }
    return result;
}

} // namespace ReactionEmojiPresentation
