// The shortcut recorder: which key sequences save which shortcut, which events it keeps from the
// window, and how Qt's key events of an X11 keyboard become the stored terms.
#include "Quillvox/Views/Settings/RecordingShortcutCapture.h"

#include "tests/Quillvox/SettingsStoreFixture.h"

#include <QKeyEvent>

using Quillvox::CapturedKey;
using Quillvox::RecordingShortcutCapture;
using Kind = RecordingShortcut::KeyEvent::Kind;
using Disposition = RecordingShortcutCapture::Disposition;

namespace {

constexpr std::uint32_t kCmd = RecordingShortcut::kCommand;
constexpr std::uint32_t kShift = RecordingShortcut::kShift;
constexpr std::uint32_t kOpt = RecordingShortcut::kOption;

// One event in the stored terms.
struct Step {
    Kind kind;
    std::uint32_t keyCode;
    std::uint32_t modifiers = 0;
    const char* characters = "";
    bool repeat = false;
    Disposition expected = Disposition::pass;
};

Step flags(std::uint32_t keyCode, std::uint32_t modifiers)
{
    return { Kind::flagsChanged, keyCode, modifiers, "", false, Disposition::pass };
}
Step down(std::uint32_t keyCode, std::uint32_t modifiers, const char* characters, bool repeat = false)
{
    return { Kind::keyDown, keyCode, modifiers, characters, repeat, Disposition::consume };
}
Step up(std::uint32_t keyCode, std::uint32_t modifiers, Disposition expected)
{
    return { Kind::keyUp, keyCode, modifiers, "", false, expected };
}

const RecordingShortcut kStored { 2, kCmd | kOpt, QStringLiteral("D") };

class ShortcutCapture : public SettingsStoreFixture {
protected:
    void SetUp() override
    {
        store = open();
        store->setRecordingShortcut(kStored);
        capture.setSettings(store.get());
    }

    std::unique_ptr<SettingsStore> store;
    RecordingShortcutCapture capture;
};

TEST_F(ShortcutCapture, KeySequencesSaveWhatTheUserMeant)
{
    struct Case {
        const char* name;
        QList<Step> steps;
        std::optional<RecordingShortcut> saved; // nothing: the stored shortcut stays
        bool stillCapturing;
    };
    const Case cases[] = {
        { "Ctrl-Shift-R, R released first",
            { flags(55, kCmd), flags(56, kCmd | kShift), down(15, kCmd | kShift, "r"),
                up(15, kCmd | kShift, Disposition::consume) },
            RecordingShortcut { 15, kCmd | kShift, QStringLiteral("R") }, false },
        { "Ctrl-Shift-R, Shift released first",
            { flags(55, kCmd), flags(56, kCmd | kShift), down(15, kCmd | kShift, "r"), flags(56, kCmd),
                up(15, kCmd, Disposition::pass) },
            std::nullopt, true },
        { "right Alt alone", { flags(61, kOpt), flags(61, 0) },
            RecordingShortcut { 61, 0, QStringLiteral("Right \u2325") }, false },
        { "left Alt alone", { flags(58, kOpt), flags(58, 0) },
            RecordingShortcut { 58, 0, QStringLiteral("Left \u2325") }, false },
        { "Alt held, K pressed and released",
            { flags(58, kOpt), down(40, kOpt, "k"), up(40, kOpt, Disposition::consume) },
            RecordingShortcut { 40, kOpt, QStringLiteral("K") }, false },
        { "Alt released before K: no lone Alt, Alt-K at K's release",
            { flags(58, kOpt), down(40, kOpt, "k"), flags(58, 0), up(40, 0, Disposition::consume) },
            RecordingShortcut { 40, kOpt, QStringLiteral("K") }, false },
        { "Escape gives up", { down(53, 0, "") }, std::nullopt, false },
        { "Escape with modifiers gives up too", { flags(55, kCmd), down(53, kCmd, "") }, std::nullopt,
            false },
        { "a held key's repeats change nothing",
            { down(96, 0, ""), down(96, 0, "", true), down(96, 0, "", true),
                up(96, 0, Disposition::consume) },
            RecordingShortcut { 96, 0, QStringLiteral("F5") }, false },
        { "a key's release without its press goes on", { up(15, 0, Disposition::pass) }, std::nullopt, true },
        { "another key pressed meanwhile: the last one counts",
            { down(0, kCmd, "a"), down(11, kCmd, "b"), up(0, kCmd, Disposition::pass),
                up(11, kCmd, Disposition::consume) },
            RecordingShortcut { 11, kCmd, QStringLiteral("B") }, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        store->setRecordingShortcut(kStored);
        capture.beginCapture();
        ASSERT_TRUE(store->isCapturingShortcut());
        ASSERT_TRUE(capture.isMonitoring());
        for (const Step& step : c.steps) {
            CapturedKey key {
                { step.kind, step.keyCode, step.modifiers, QString::fromLatin1(step.characters) }, step.repeat
            };
            EXPECT_EQ(capture.handle(key), step.expected) << "key " << step.keyCode;
        }
        EXPECT_EQ(store->recordingShortcut(), c.saved.value_or(kStored));
        EXPECT_EQ(store->isCapturingShortcut(), c.stillCapturing);
        EXPECT_EQ(capture.isMonitoring(), c.stillCapturing);
        capture.endCapture();
        EXPECT_FALSE(capture.pendingShortcut());
    }
    // The last one saved is what the program reads at its next start.
    EXPECT_EQ(RecordingShortcut::decode(*defaults.dataValue(QStringLiteral("recordingShortcut"))),
        (RecordingShortcut { 11, kCmd, QStringLiteral("B") }));
}

TEST_F(ShortcutCapture, ClearRemovesTheStoredShortcutAndEndsACapture)
{
    capture.beginCapture();
    capture.clear();
    EXPECT_FALSE(store->recordingShortcut());
    EXPECT_FALSE(store->isCapturingShortcut());
    EXPECT_FALSE(capture.hasShortcut());
    EXPECT_TRUE(capture.shortcut().isNull());
    EXPECT_FALSE(defaults.contains(QStringLiteral("recordingShortcut")));
}

TEST_F(ShortcutCapture, TheStoreEndingTheCaptureStopsListening)
{
    // Closing the window ends a capture through the store alone.
    capture.beginCapture();
    capture.handle({ { Kind::keyDown, 15, kCmd, QStringLiteral("r") }, false });
    store->setIsCapturingShortcut(false);
    EXPECT_FALSE(capture.isMonitoring());
    EXPECT_FALSE(capture.pendingShortcut());
    EXPECT_EQ(store->recordingShortcut(), kStored);
}

TEST(ShortcutKeyEvents, QtKeyEventsBecomeTheStoredTerms)
{
    struct Case {
        const char* name;
        QEvent::Type type;
        int key;
        Qt::KeyboardModifiers modifiers;
        quint32 keysym;
        bool autoRepeat;
        std::optional<CapturedKey> expected;
    };
    auto key = [](Kind kind, std::uint32_t code, std::uint32_t modifiers, const char* characters = "",
                   bool repeat = false) {
        return CapturedKey { { kind, code, modifiers, QString::fromLatin1(characters) }, repeat };
    };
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
        const QKeyEvent event(c.type, c.key, c.modifiers, 0, c.keysym, 0, QString(), c.autoRepeat);
        const auto got = CapturedKey::fromQt(event);
        ASSERT_EQ(got.has_value(), c.expected.has_value());
        if (!got)
            continue;
        EXPECT_EQ(got->event.kind, c.expected->event.kind);
        EXPECT_EQ(got->event.keyCode, c.expected->event.keyCode);
        EXPECT_EQ(got->event.modifierFlags, c.expected->event.modifierFlags);
        EXPECT_EQ(got->event.charactersIgnoringModifiers, c.expected->event.charactersIgnoringModifiers);
        EXPECT_EQ(got->isRepeat, c.expected->isRepeat);
    }
}

} // namespace
