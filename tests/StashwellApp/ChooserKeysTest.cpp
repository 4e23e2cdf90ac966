// What each key does while the latched chooser has the keyboard, and that nothing is taken
// from other windows.
#include "StashwellApp/ChooserKeys.h"

#include <gtest/gtest.h>

namespace {

using namespace ChooserKeys;
using Kind = Action::Kind;

// The base for each row: the chooser has the keyboard, three clips are listed and previewing is
// possible. The situations below change what they need and leave the rest, so a different outcome
// can be put down to that change.
Situation latched(std::optional<QString> selected = std::nullopt)
{
    Situation s;
    s.chooserKey = true;
    s.ids = { QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C") };
    s.selectedID = std::move(selected);
    s.canPreview = true;
    return s;
}

// Each row gives a key and a situation with the full action expected, including the empty
// identifier and the false plain flag where they do not apply.
TEST(ChooserKeys, TheTable)
{
    struct Case {
        const char* name;
        std::uint32_t key;
        bool shift;
        Situation situation;
        Kind kind;
        QString id;
        bool plain;
    };
    Situation editing = latched(QStringLiteral("B"));
    editing.editingText = true;
    Situation empty = latched();
    // With no rows an arrow has nowhere to go, yet it is swallowed so that it does not reach
    // anything else.
    empty.ids.clear();
    Situation held = latched(QStringLiteral("B"));
    held.held = true;
    Situation elsewhere = latched(QStringLiteral("B"));
    elsewhere.chooserKey = false;
    // Built on the situation where the chooser lacks the keyboard, so Escape is taken here only
    // because the reactions panel has it.
    Situation reactions = elsewhere;
    reactions.reactionsKey = true;
    Situation noPreview = latched(QStringLiteral("B"));
    noPreview.canPreview = false;
    // "gone" is not among A, B and C, as when the selected clip has just left the list.
    Situation unlisted = latched(QStringLiteral("gone"));

    // Arrows stop at the ends and do not wrap: down from C gives C. With no listed selection they
    // enter from the far side, so up gives C, the last, and down gives A, the first.
    const Case cases[] = {
        { "escape closes", kEscape, false, latched(), Kind::dismiss, {}, false },
        { "down from nothing: first", kDown, false, latched(), Kind::select, "A", false },
        { "up from nothing: last", kUp, false, latched(), Kind::select, "C", false },
        { "down", kDown, false, latched(QStringLiteral("A")), Kind::select, "B", false },
        { "down at the end stays", kDown, false, latched(QStringLiteral("C")), Kind::select, "C", false },
        { "up at the start stays", kUp, false, latched(QStringLiteral("A")), Kind::select, "A", false },
        { "an unlisted selection counts as none", kUp, false, unlisted, Kind::select, "C", false },
        { "arrows on an empty list are used up", kDown, false, empty, Kind::swallow, {}, false },
        { "return pastes", kReturn, false, latched(QStringLiteral("B")), Kind::choose, "B", false },
        { "shift-return pastes plain text", kReturn, true, latched(QStringLiteral("B")), Kind::choose, "B",
            true },
        { "return in the search field pastes", kReturn, false, editing, Kind::choose, "B", false },
        { "return without a selection passes", kReturn, false, latched(), Kind::pass, {}, false },
        { "space previews", kSpace, false, latched(QStringLiteral("B")), Kind::preview, "B", false },
        { "space in the search field is typed", kSpace, false, editing, Kind::pass, {}, false },
        { "space without a preview window passes", kSpace, false, noPreview, Kind::pass, {}, false },
        { "other keys pass", 0, false, latched(QStringLiteral("B")), Kind::pass, {}, false },
        { "a held chooser takes no keys", kEscape, false, held, Kind::pass, {}, false },
        { "another window's keys pass", kReturn, false, elsewhere, Kind::pass, {}, false },
        { "escape closes a key reactions panel first", kEscape, false, reactions, Kind::dismissReactions, {},
            false },
    };
    for (const Case& c : cases) {
        const Action action = decide(c.key, c.shift, c.situation);
        // Expectations rather than assertions, so one failing row does not hide the others; the
        // name tells which it was.
        EXPECT_EQ(action.kind, c.kind) << c.name;
        EXPECT_EQ(action.id, c.id) << c.name;
        EXPECT_EQ(action.plain, c.plain) << c.name;
        // Every kind except pass keeps the key from going further, even the one that does nothing
        // else.
        EXPECT_EQ(action.swallows(), c.kind != Kind::pass) << c.name;
    }
}

} // namespace
