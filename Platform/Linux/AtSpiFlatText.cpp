/*
 * Flattens a rich-text object into one string by walking its text and putting each child's text
 * where its embedded-object character stood, to any depth within the limit. A single Reader
 * carries the output, the object budget and the selection through the recursion, with
 * ownCharacters and embeddedObjects supplying what each object says of itself. A failure at any
 * level fails the whole read, so a caller gets the complete text or nothing.
 */
#include "Platform/Linux/AtSpiFlatText.h"

#include "Platform/Linux/AtSpiTree.h"

#include <map>

namespace Platform::AtSpiTree {

namespace {

constexpr char32_t kEmbeddedObject = 0xFFFC;

// The object's selection (or caret) in its own characters; a start below zero means none.
std::pair<qint64, qint64> ownCharacters(AtspiAccessible* object)
{
    AtspiText* iface = atspi_accessible_get_text_iface(object);
    if (!iface)
        return { -1, -1 };
    // Only the first selection counts, and its ends are put in order, since a range may come
    // reversed. Without a selection the caret stands as an empty range, start equal to end.
    GError* error = nullptr;
    qint64 start = -1;
    qint64 end = -1;
    const int selections = atspi_text_get_n_selections(iface, &error);
    clearError(error);
    if (selections > 0) {
        if (AtspiRange* range = atspi_text_get_selection(iface, 0, &error)) {
            start = std::min(range->start_offset, range->end_offset);
            end = std::max(range->start_offset, range->end_offset);
            g_free(range);
        }
    } else {
        start = end = atspi_text_get_caret_offset(iface, &error);
    }
    g_object_unref(iface);
    if (error) {
        clearError(error);
        return { -1, -1 };
    }
    return { start, end };
}

// The embedded objects of a hypertext, by the character that stands for each (new references).
std::map<qint64, AtspiAccessible*> embeddedObjects(AtspiAccessible* object, int& budget, bool& tooMany)
{
    std::map<qint64, AtspiAccessible*> found;
    AtspiHypertext* hypertext = atspi_accessible_get_hypertext_iface(object);
    if (!hypertext)
        return found;
    GError* error = nullptr;
    const int links = atspi_hypertext_get_n_links(hypertext, &error);
    clearError(error);
    // The budget is shared by the whole recursion and checked before any link is asked for. With
    // 256 allowed, a top level of 200 links leaves 56, so a child with 60 sets tooMany.
    if (links > budget) {
        tooMany = true;
        g_object_unref(hypertext);
        return found;
    }
    // A failed count can be negative, and subtracting it would enlarge the budget.
    budget -= std::max(links, 0);
    for (int i = 0; i < links; ++i) {
        AtspiHyperlink* link = atspi_hypertext_get_link(hypertext, i, &error);
        if (!link) {
            clearError(error);
            continue;
        }
        const qint64 at = atspi_hyperlink_get_start_index(link, &error);
        clearError(error);
        AtspiAccessible* child = atspi_hyperlink_get_object(link, 0, &error);
        clearError(error);
        g_object_unref(link);
        // The first object at a position keeps its reference in the map; a duplicate, or one
        // without a valid position, is released here.
        if (child && at >= 0 && !found.contains(at))
            found.emplace(at, child);
        else if (child)
            g_object_unref(child);
    }
    g_object_unref(hypertext);
    return found;
}

// Every level appends to the same `out`, so out.text.size() is an offset in the whole flat text.
// With children "Hello" and "World" and the caret at 2 in the second, the selection lands at 5 + 2
// = 7.
struct Reader {
    bool withSelection = false;
    int budget = FlatText::kMaxObjects;
    bool tooMany = false;
    FlatText out;

    bool append(AtspiAccessible* object, int depth)
    {
        const auto own = readText(object);
        if (!own)
            return false;
        const auto [start, end]
            = withSelection ? ownCharacters(object) : std::pair<qint64, qint64> { -1, -1 };
        std::map<qint64, AtspiAccessible*> children;
        if (own->contains(QChar(kEmbeddedObject)) && depth < FlatText::kMaxDepth)
            children = embeddedObjects(object, budget, tooMany);
        // Releases the children on every way out, including the early returns below.
        struct Release {
            std::map<qint64, AtspiAccessible*>& objects;
            ~Release()
            {
                for (auto& [at, child] : objects)
                    g_object_unref(child);
            }
        } release { children };
        if (tooMany)
            return false;
        std::optional<qint64> flatStart;
        std::optional<qint64> flatEnd;
        qint64 character = 0;
        // `character` counts as AT-SPI does while `unit` counts UTF-16, so a surrogate pair moves
        // them by one and two. Offsets are noted before a child is expanded, so they point to
        // where its text begins.
        for (qsizetype unit = 0; unit < own->size(); ++character) {
            if (character == start)
                flatStart = out.text.size();
            if (character == end)
                flatEnd = out.text.size();
            const bool pair = own->at(unit).isHighSurrogate() && unit + 1 < own->size();
            const auto child = children.find(character);
            if (own->at(unit) == QChar(kEmbeddedObject) && depth < FlatText::kMaxDepth) {
                // An object that does not say what it stands for leaves the text unread: read
                // as its bare character, it would differ from the same text read a moment later.
                if (child == children.end() || !append(child->second, depth + 1))
                    return false;
            } else {
                out.text.append(own->mid(unit, pair ? 2 : 1));
            }
            unit += pair ? 2 : 1;
        }
        // An offset just past the last character, such as a caret at 3 in "abc" or at 0 in an
        // empty text, is never met inside the loop.
        if (character == start)
            flatStart = out.text.size();
        if (character == end)
            flatEnd = out.text.size();
        // A child's caret is where the caret really is; its parent's says only which child holds
        // it. Children are read before their parent ends, so the first one set is the deepest.
        if (!out.selection && flatStart && flatEnd && *flatEnd >= *flatStart)
            out.selection = TextRange { *flatStart, *flatEnd - *flatStart };
        return true;
    }
};

} // namespace

std::optional<FlatText> FlatText::read(AtspiAccessible* object, bool withSelection)
{
    Reader reader;
    reader.withSelection = withSelection;
    if (!reader.append(object, 0))
        return std::nullopt;
    return std::move(reader.out);
}

std::optional<TextRange> ownSelection(AtspiAccessible* object, const QString& text)
{
    // `text` must be this object's own text, since both ends are counted from its start. If a
    // surrogate pair precedes "ab", characters 1 to 2 become location 2, length 1.
    const auto [start, end] = ownCharacters(object);
    if (start < 0)
        return std::nullopt;
    const qint64 location = utf16Offset(text, start);
    return TextRange { location, utf16Offset(text, end) - location };
}

} // namespace Platform::AtSpiTree
