#include "StashwellApp/ChooserKeys.h"

#include <algorithm>

namespace ChooserKeys {

Action decide(std::uint32_t keyCode, bool shift, const Situation& s)
{
    using Kind = Action::Kind;
    if (s.reactionsKey && keyCode == kEscape)
        return { Kind::dismissReactions };
    // Only a latched chooser with the keyboard takes keys; everything else reaches its window.
    if (!s.chooserKey || s.held)
        return { Kind::pass };

    switch (keyCode) {
    case kEscape:
        return { Kind::dismiss };
    case kDown:
    case kUp: {
        const qsizetype count = s.ids.size();
        if (count == 0)
            return { Kind::swallow };
        const qsizetype listed = s.selectedID ? s.ids.indexOf(*s.selectedID) : -1;
        const bool down = keyCode == kDown;
        // From no selection, down goes to the first row and up to the last.
        const qsizetype from = listed >= 0 ? listed : (down ? -1 : count);
        const qsizetype to = std::clamp<qsizetype>(down ? from + 1 : from - 1, 0, count - 1);
        return { Kind::select, s.ids.at(to) };
    }
    case kReturn:
        if (s.selectedID)
            return { Kind::choose, *s.selectedID, shift };
        return { Kind::pass };
    case kSpace:
        // Typed into the search field, or left alone while there is no preview to open.
        if (s.selectedID && !s.editingText && s.canPreview)
            return { Kind::preview, *s.selectedID };
        return { Kind::pass };
    default:
        return { Kind::pass };
    }
}

} // namespace ChooserKeys
