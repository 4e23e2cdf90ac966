// The dictation program's shortcut recorder: which key sequences save which shortcut and which
// events it keeps from the window.
#include "Quillvox/Views/Settings/RecordingShortcutCapture.h"

#include "tests/Quillvox/SettingsStoreFixture.h"

using Family::CapturedKey;
using Quillvox::RecordingShortcutCapture;
using Kind = RecordingShortcut::KeyEvent::Kind;
using Disposition = RecordingShortcutCapture::Disposition;

namespace {

// The case names below speak of Ctrl, Alt and Shift: kCommand is the bit for Ctrl and kOption the
// bit for Alt, so Ctrl-Shift-R is stored as key 15 with kCmd | kShift.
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

// A modifier's press and release share one kind and differ by the modifiers held afterwards:
// flags(58, kOpt) presses left Alt, flags(58, 0) releases it. Both are expected to pass on to the
// window.
Step flags(std::uint32_t keyCode, std::uint32_t modifiers)
{
    return { Kind::flagsChanged, keyCode, modifiers, "", false, Disposition::pass };
}
// Every press built here must be consumed, a refused key, a repeat and Escape included.
Step down(std::uint32_t keyCode, std::uint32_t modifiers, const char* characters, bool repeat = false)
{
    return { Kind::keyDown, keyCode, modifiers, characters, repeat, Disposition::consume };
}
// The caller names the answer, because a release is consumed when it completes the pending
// shortcut and passes in the other cases.
Step up(std::uint32_t keyCode, std::uint32_t modifiers, Disposition expected)
{
    return { Kind::keyUp, keyCode, modifiers, "", false, expected };
}

// No case below saves key 2, so finding this value afterwards shows that the sequence saved
// nothing.
const RecordingShortcut kStored { 2, kCmd | kOpt, QStringLiteral("D") };

class ShortcutCapture : public SettingsStoreFixture {
protected:
    void SetUp() override
    {
        store = open();
        store->setRecordingShortcut(kStored);
        capture.setSettings(store.get());
    }

    // Declared before the capture, which is handed a raw pointer to it: members are destroyed in
    // reverse order, so the store outlives the capture.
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
    // Two cases lift a modifier before the key and end differently. In Ctrl-Shift-R, Shift goes up
    // while Ctrl stays held: R's release passes, nothing is saved and the capture goes on. In
    // Alt-K, no modifier is left once Alt is up: K's release is consumed and saves the modifiers
    // held at K's press.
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
        { "right Alt pressed and released while Ctrl is held: no lone Alt",
            { flags(55, kCmd), flags(61, kCmd | kOpt), flags(61, kCmd), flags(55, 0) }, std::nullopt, true },
        { "right Alt released while Shift is held: no lone Alt",
            { flags(61, kOpt), flags(56, kOpt | kShift), flags(61, kShift), flags(56, 0) }, std::nullopt,
            true },
        { "Space alone is refused and the capture goes on",
            { down(49, 0, " "), up(49, 0, Disposition::pass) }, std::nullopt, true },
        { "K with Shift alone is refused",
            { flags(56, kShift), down(40, kShift, "k"), up(40, kShift, Disposition::pass) }, std::nullopt,
            true },
        { "another key pressed meanwhile: the last one counts",
            { down(0, kCmd, "a"), down(11, kCmd, "b"), up(0, kCmd, Disposition::pass),
                up(11, kCmd, Disposition::consume) },
            RecordingShortcut { 11, kCmd, QStringLiteral("B") }, false },
    };
    // The order matters at the end: the value read from the defaults after the loop is the one
    // saved by the last case, Ctrl-B, so a saving case added after it changes that expectation.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The store and the capture serve the whole table, so this undoes what the case before may
        // have saved.
        store->setRecordingShortcut(kStored);
        capture.beginCapture();
        ASSERT_TRUE(store->isCapturingShortcut());
        ASSERT_TRUE(capture.isMonitoring());
        for (const Step& step : c.steps) {
            // The characters arrive in lower case while the saved label is a capital, r becoming
            // R. F5 arrives with no characters, so its label has to come from key code 96.
            CapturedKey key {
                { step.kind, step.keyCode, step.modifiers, QString::fromLatin1(step.characters) }, step.repeat
            };
            EXPECT_EQ(capture.handle(key), step.expected) << "key " << step.keyCode;
        }
        EXPECT_EQ(store->recordingShortcut(), c.saved.value_or(kStored));
        EXPECT_EQ(store->isCapturingShortcut(), c.stillCapturing);
        EXPECT_EQ(capture.isMonitoring(), c.stillCapturing);
        // Ends the cases that are still capturing; for the finished ones it is a second end.
        // Either way no pending shortcut may reach the next case.
        capture.endCapture();
        EXPECT_FALSE(capture.pendingShortcut());
    }
    // The last one saved is what the program reads at its next start.
    EXPECT_EQ(RecordingShortcut::decode(*defaults.dataValue(QStringLiteral("recordingShortcut"))),
        (RecordingShortcut { 11, kCmd, QStringLiteral("B") }));
}

// A key the whole desktop could no longer type is refused with the line the screenshot program's
// recorder shows; a refused key does not end the capture, and a function key alone is taken.
TEST_F(ShortcutCapture, ABarePrintableKeyIsRefusedWithTheFamilysLine)
{
    capture.beginCapture();
    EXPECT_EQ(
        capture.handle(CapturedKey { { Kind::keyDown, 40, 0, QStringLiteral("k") } }), Disposition::consume);
    EXPECT_EQ(capture.refusal(), QStringLiteral("Add Ctrl, Alt or Super. Shift alone is not enough."));
    EXPECT_FALSE(capture.pendingShortcut());
    // The same capture is still running after the refusal, so this press and release save F12
    // without a second beginCapture.
    capture.handle(CapturedKey { { Kind::keyDown, 111, 0, QString() } });
    capture.handle(CapturedKey { { Kind::keyUp, 111, 0, QString() } });
    EXPECT_EQ(store->recordingShortcut(), (RecordingShortcut { 111, 0, QStringLiteral("F12") }));
}

TEST_F(ShortcutCapture, ClearRemovesTheStoredShortcutAndEndsACapture)
{
    capture.beginCapture();
    capture.clear();
    EXPECT_FALSE(store->recordingShortcut());
    EXPECT_FALSE(store->isCapturingShortcut());
    EXPECT_FALSE(capture.hasShortcut());
    EXPECT_TRUE(capture.shortcut().isNull());
    // The entry itself must be gone from the defaults, not kept with an empty value.
    EXPECT_FALSE(defaults.contains(QStringLiteral("recordingShortcut")));
}

TEST_F(ShortcutCapture, TheStoreEndingTheCaptureStopsListening)
{
    // Closing the window ends a capture through the store alone.
    capture.beginCapture();
    // Leaves Ctrl-R pending with its release still to come. Ending the capture now has to drop it,
    // or key 15 would replace the stored shortcut.
    capture.handle({ { Kind::keyDown, 15, kCmd, QStringLiteral("r") }, false });
    store->setIsCapturingShortcut(false);
    EXPECT_FALSE(capture.isMonitoring());
    EXPECT_FALSE(capture.pendingShortcut());
    EXPECT_EQ(store->recordingShortcut(), kStored);
}

} // namespace
