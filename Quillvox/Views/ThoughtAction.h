#pragma once

#include <QString>

namespace Quillvox {

// One item of a thought's action menu, in the order the menu lists them.
struct ThoughtAction {
    enum class Kind {
        copy,
        togglePin,
        read,
        togglePlayback,
        retry,
        restore,
        archive,
        remove,
    };

    Kind kind = Kind::copy;
    QString label;
    bool enabled = true;
    bool destructive = false;

    bool operator==(const ThoughtAction&) const = default;
};

} // namespace Quillvox
