#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

// What a key press does while the clipboard program's panels are on screen. Keys are named by
// their stored key codes (Mac virtual key codes, as the family's records keep them). The
// controller looks at every key press before the panel does and acts on the answer.
namespace ChooserKeys {

constexpr std::uint32_t kReturn = 36;
constexpr std::uint32_t kSpace = 49;
constexpr std::uint32_t kEscape = 53;
constexpr std::uint32_t kDown = 125;
constexpr std::uint32_t kUp = 126;

// What is on screen when the key comes.
struct Situation {
    // The reactions panel exists and has the keyboard.
    bool reactionsKey = false;
    // The chooser panel exists and has the keyboard.
    bool chooserKey = false;
    bool held = false;
    // The rows' ids, in list order.
    QStringList ids;
    std::optional<QString> selectedID;
    // The search field is being edited.
    bool editingText = false;
    // A preview window can be opened.
    bool canPreview = false;
};

struct Action {
    enum class Kind {
        pass, // the key goes on to the panel
        swallow, // the key is used up, nothing changes
        dismissReactions,
        dismiss,
        select, // `id` becomes the selection and is scrolled into view
        choose, // paste `id`, as plain text when `plain`
        preview, // open `id`'s preview
    };
    Kind kind = Kind::pass;
    QString id;
    bool plain = false;

    Action(Kind kind = Kind::pass, QString id = {}, bool plain = false)
        : kind(kind)
        , id(std::move(id))
        , plain(plain)
    {
    }

    bool swallows() const { return kind != Kind::pass; }
};

Action decide(std::uint32_t keyCode, bool shift, const Situation& situation);

} // namespace ChooserKeys
