/*
 * Finds programs, windows and elements over AT-SPI, and reads their text and states. Focus is
 * sought first by one search on the program's side and then by a walk of the tree, both drawing on
 * one time budget. The finders hand back a reference that the caller owns, and wrap takes such a
 * reference over when it turns the object into an ElementRef. Library errors are cleared on the
 * spot and show up only as null, false or an empty result.
 */
#include "Platform/Linux/AtSpiTree.h"

namespace Platform::AtSpiTree {

AtspiAccessible* objectOf(const ElementRef& element)
{
    // Null for an empty reference and for an element of another kind.
    auto* e = dynamic_cast<AtSpiElement*>(element.get());
    return e ? e->object() : nullptr;
}

void keepOnlyWhatIsAskedAgain(AtspiAccessible* app)
{
    atspi_accessible_set_cache_mask(app, ATSPI_CACHE_STATES);
}

bool hasState(AtspiAccessible* object, AtspiStateType state)
{
    // Without this a cached state set could answer with the focus or activity of a moment ago.
    atspi_accessible_clear_cache(object);
    AtspiStateSet* set = atspi_accessible_get_state_set(object);
    if (!set)
        return false;
    const bool has = atspi_state_set_contains(set, state);
    g_object_unref(set);
    return has;
}

bool hasTextInterface(AtspiAccessible* object)
{
    AtspiText* text = atspi_accessible_get_text_iface(object);
    if (!text)
        return false;
    g_object_unref(text);
    return true;
}

// Resetting to null matters because callers reuse one variable, and GLib expects it to be null at
// the next call.
void clearError(GError*& error)
{
    if (error) {
        g_error_free(error);
        error = nullptr;
    }
}

qint64 utf16Offset(const QString& text, qint64 chars)
{
    // In a text of "a", a surrogate pair and "b", 2 characters are 3 units. A count past the end
    // stops at the text's size, and a negative one gives 0.
    qint64 units = 0;
    for (qint64 c = 0; c < chars && units < text.size(); ++c)
        units += text.at(units).isHighSurrogate() && units + 1 < text.size() ? 2 : 1;
    return units;
}

qint64 characterOffset(const QString& text, qint64 units)
{
    // An offset inside a surrogate pair counts the whole pair, so in that same text both 2 and 3
    // units give 2 characters.
    qint64 chars = 0;
    for (qint64 u = 0; u < units && u < text.size(); ++chars)
        u += text.at(u).isHighSurrogate() && u + 1 < text.size() ? 2 : 1;
    return chars;
}

std::optional<QString> readText(AtspiAccessible* object)
{
    AtspiText* text = atspi_accessible_get_text_iface(object);
    if (!text)
        return std::nullopt;
    GError* error = nullptr;
    // An end of -1 reads to the end of the text. An error gives nothing, whereas a null answer
    // without an error counts as empty text.
    gchar* chars = atspi_text_get_text(text, 0, -1, &error);
    g_object_unref(text);
    if (error) {
        clearError(error);
        g_free(chars);
        return std::nullopt;
    }
    QString result = QString::fromUtf8(chars ? chars : "");
    g_free(chars);
    return result;
}

AtspiAccessible* applicationOf(const Deadline& whole, qint64 pid)
{
    return firstInApplications(whole, [pid](AtspiAccessible* app, qint64 appPid) -> AtspiAccessible* {
        return appPid == pid ? static_cast<AtspiAccessible*>(g_object_ref(app)) : nullptr;
    });
}

AtspiAccessible* activeWindowOf(const Deadline& whole, AtspiAccessible* app)
{
    return firstChild(
        app,
        [](AtspiAccessible* window) -> AtspiAccessible* {
            return hasState(window, ATSPI_STATE_ACTIVE) ? static_cast<AtspiAccessible*>(g_object_ref(window))
                                                        : nullptr;
        },
        [&] { return whole.spent(); });
}

AtspiAccessible* findFocused(AtspiAccessible* root, int& nodes, const QElapsedTimer& clock, qint64 budgetMs)
{
    // Besides testing the limits, this shortens the library's timeout to the time left, so with 30
    // ms remaining the next call cannot wait for the full kCallTimeoutMs. `nodes` is shared by the
    // whole recursion.
    const auto exhausted = [&] {
        const qint64 left = budgetMs - clock.elapsed();
        if (nodes > kMaxNodes || left <= 0)
            return true;
        atspi_set_timeout(static_cast<gint>(std::min<qint64>(left, kCallTimeoutMs)), kCallTimeoutMs);
        return false;
    };
    ++nodes;
    if (exhausted())
        return nullptr;
    // The root is tested before its children, so the outermost focused element on a path wins.
    if (hasState(root, ATSPI_STATE_FOCUSED)) {
        g_object_ref(root);
        return root;
    }
    return firstChild(
        root, [&](AtspiAccessible* child) { return findFocused(child, nodes, clock, budgetMs); }, exhausted);
}

AtspiAccessible* findFocusedBySearch(AtspiAccessible* window, qint64 budgetMs)
{
    // Keeps a negative value from atspi_set_timeout, where -1 turns the timeout off.
    if (budgetMs <= 0)
        return nullptr;
    AtspiCollection* collection = atspi_accessible_get_collection_iface(window);
    if (!collection)
        return nullptr;
    atspi_set_timeout(static_cast<gint>(std::min<qint64>(budgetMs, kCallTimeoutMs)), kCallTimeoutMs);
    AtspiStateSet* focused = atspi_state_set_new(nullptr);
    atspi_state_set_add(focused, ATSPI_STATE_FOCUSED);
    // Only the focused state constrains the match; the attributes, roles and interfaces are left
    // empty. A failed search ends with no matches and so returns null, which sends focusedBelow on
    // to the walk.
    AtspiMatchRule* rule
        = atspi_match_rule_new(focused, ATSPI_Collection_MATCH_ALL, nullptr, ATSPI_Collection_MATCH_NONE,
            nullptr, ATSPI_Collection_MATCH_NONE, nullptr, ATSPI_Collection_MATCH_NONE, FALSE);
    GError* error = nullptr;
    GArray* matches = atspi_collection_get_matches(
        collection, rule, ATSPI_Collection_SORT_ORDER_CANONICAL, 1, TRUE, &error);
    g_object_unref(rule);
    g_object_unref(focused);
    g_object_unref(collection);
    clearError(error);
    AtspiAccessible* found = nullptr;
    if (matches) {
        // The array holds a reference to each match; the first is kept, the rest let go.
        for (guint i = 0; i < matches->len; ++i) {
            AtspiAccessible* match = g_array_index(matches, AtspiAccessible*, i);
            if (!found && match)
                found = match;
            else if (match)
                g_object_unref(match);
        }
        g_array_free(matches, TRUE);
    }
    return found;
}

AtspiAccessible* focusedBelow(AtspiAccessible* window, qint64 budgetMs)
{
    // A walk asks one element at a time; across a busy program's many elements it spends its
    // budget before it reaches the field. Where the toolkit searches on its own side, one call does.
    QElapsedTimer clock;
    // Started before the search so that its time comes off the walk: of 500 ms, a search that took
    // 200 leaves 300.
    clock.start();
    if (AtspiAccessible* found = findFocusedBySearch(window, budgetMs))
        return found;
    int nodes = 0;
    return findFocused(window, nodes, clock, budgetMs);
}

AtspiAccessible* deepestAt(AtspiAccessible* window, gint x, gint y, const CallBudget& budget)
{
    GError* error = nullptr;
    AtspiAccessible* current = window;
    g_object_ref(current);
    // Each step asks the current element for its child at the point, until there is none or it
    // names itself. `current` always holds one reference, released as it is replaced. The depth
    // limit ends a chain that never settles.
    for (int depth = 0; depth < 64; ++depth) {
        AtspiComponent* c = atspi_accessible_get_component_iface(current);
        if (!c)
            break;
        // Running out of budget gives null instead of the container reached so far, which is not
        // known to be the deepest.
        if (!budget.next()) {
            g_object_unref(c);
            g_object_unref(current);
            return nullptr;
        }
        AtspiAccessible* child
            = atspi_component_get_accessible_at_point(c, x, y, ATSPI_COORD_TYPE_SCREEN, &error);
        g_object_unref(c);
        // A failed question leaves no child, so the descent settles for the current element.
        clearError(error);
        if (!child || child == current) {
            if (child)
                g_object_unref(child);
            break;
        }
        g_object_unref(current);
        current = child;
    }
    return current;
}

std::weak_ptr<SerialQueue>& elementQueue()
{
    // Weak, so neither this variable nor what is copied from it keeps the queue alive.
    static std::weak_ptr<SerialQueue> queue;
    return queue;
}

ElementRef wrap(AtspiAccessible* object)
{
    if (!object)
        return nullptr;
    auto element = std::make_shared<AtSpiElement>(object, elementQueue());
    g_object_unref(object); // the element holds its own reference
    return element;
}

bool isEditable(AtspiAccessible* object)
{
    // Offering the interface is not enough, as a read-only field may do so too; the state decides.
    // Asking for the interface first spares the state question where it is absent.
    AtspiEditableText* editable = atspi_accessible_get_editable_text_iface(object);
    if (!editable)
        return false;
    g_object_unref(editable);
    return hasState(object, ATSPI_STATE_EDITABLE);
}

} // namespace Platform::AtSpiTree
