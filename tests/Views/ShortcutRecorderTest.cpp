// How Qt's key events of an X11 keyboard become the stored shortcut terms that every program's
// shortcut recorder judges.
#include "Family/Clay/ShortcutRecorder.h"

#include <QKeyEvent>
#include <gtest/gtest.h>

using Family::CapturedKey;
using Kind = RecordingShortcut::KeyEvent::Kind;

namespace {

// The stored terms name the modifiers differently from Qt: Control is stored as kCommand, Meta as
// kControl and Alt as kOption.
constexpr std::uint32_t kCmd = RecordingShortcut::kCommand;
constexpr std::uint32_t kShift = RecordingShortcut::kShift;
constexpr std::uint32_t kOpt = RecordingShortcut::kOption;

TEST(ShortcutKeyEvents, QtKeyEventsBecomeTheStoredTerms)
{
    // An empty expected value means that the event has no stored form and must be turned down.
    struct Case {
        const char* name;
        QEvent::Type type;
        int key;
        Qt::KeyboardModifiers modifiers;
        quint32 keysym;
        bool autoRepeat;
        std::optional<CapturedKey> expected;
    };
    // Characters and repeat have defaults, because the modifier keys, Space and Escape are stored
    // without characters and one case alone is a repeat.
    auto key = [](Kind kind, std::uint32_t code, std::uint32_t modifiers, const char* characters = "",
                   bool repeat = false) {
        return CapturedKey { { kind, code, modifiers, QString::fromLatin1(characters) }, repeat };
    };
    // Shift must not change the stored key. R arrives as keysym 0x52 when pressed and 0x72 when
    // released, and both give code 15 with "r"; the exclamation mark goes back to its digit, code
    // 18 with "1". Left and right Alt share the kOpt bit and differ by code, 58 and 61.
    const Case cases[] = {
        { "Ctrl+Shift+R", QEvent::KeyPress, Qt::Key_R, Qt::ControlModifier | Qt::ShiftModifier, 0x52, false,
            key(Kind::keyDown, 15, kCmd | kShift, "r") },
        { "its release", QEvent::KeyRelease, Qt::Key_R, Qt::ControlModifier, 0x72, false,
            key(Kind::keyUp, 15, kCmd, "r") },
        { "Super+Alt+Space", QEvent::KeyPress, Qt::Key_Space, Qt::MetaModifier | Qt::AltModifier, 0x20, false,
            key(Kind::keyDown, 49, RecordingShortcut::kControl | kOpt) },
        { "Ctrl+Shift+1 reads as !", QEvent::KeyPress, Qt::Key_Exclam,
            Qt::ControlModifier | Qt::ShiftModifier, 0x21, false,
            key(Kind::keyDown, 18, kCmd | kShift, "1") },
        { "F5 held", QEvent::KeyPress, Qt::Key_F5, Qt::NoModifier, 0xffc2, true,
            key(Kind::keyDown, 96, 0, "", true) },
        { "Escape", QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier, 0xff1b, false,
            key(Kind::keyDown, 53, 0) },
        // A modifier key's own bit follows the key, whatever the event's modifiers say yet.
        { "right Alt down", QEvent::KeyPress, Qt::Key_Alt, Qt::NoModifier, 0xffea, false,
            key(Kind::flagsChanged, 61, kOpt) },
        { "right Alt up", QEvent::KeyRelease, Qt::Key_Alt, Qt::AltModifier, 0xffea, false,
            key(Kind::flagsChanged, 61, 0) },
        { "AltGr is the right Alt", QEvent::KeyPress, Qt::Key_AltGr, Qt::NoModifier, 0xfe03, false,
            key(Kind::flagsChanged, 61, kOpt) },
        { "left Alt under Shift reads as Meta", QEvent::KeyPress, Qt::Key_Meta, Qt::ShiftModifier, 0xffe7,
            false, key(Kind::flagsChanged, 58, kShift | kOpt) },
        { "Shift down", QEvent::KeyPress, Qt::Key_Shift, Qt::NoModifier, 0xffe1, false,
            key(Kind::flagsChanged, 56, kShift) },
        { "Ctrl down", QEvent::KeyPress, Qt::Key_Control, Qt::NoModifier, 0xffe3, false,
            key(Kind::flagsChanged, 55, kCmd) },
        { "a key with no stored code", QEvent::KeyPress, Qt::Key_Sleep, Qt::NoModifier, 0x1008ff2f, false,
            std::nullopt },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Scan code, native modifiers and text are left empty, so the conversion has to work from
        // the key, the modifiers and the keysym, which is passed as the native virtual key.
        const QKeyEvent event(c.type, c.key, c.modifiers, 0, c.keysym, 0, QString(), c.autoRepeat);
        const auto got = CapturedKey::fromQt(event);
        // Presence is compared before anything is dereferenced. When both sides are empty the case
        // has passed and the loop moves on.
        ASSERT_EQ(got.has_value(), c.expected.has_value());
        if (!got)
            continue;
        // The fields are compared one by one, so a failure names the field as well as the traced
        // case.
        EXPECT_EQ(got->event.kind, c.expected->event.kind);
        EXPECT_EQ(got->event.keyCode, c.expected->event.keyCode);
        EXPECT_EQ(got->event.modifierFlags, c.expected->event.modifierFlags);
        EXPECT_EQ(got->event.charactersIgnoringModifiers, c.expected->event.charactersIgnoringModifiers);
        EXPECT_EQ(got->isRepeat, c.expected->isRepeat);
    }
}

} // namespace
