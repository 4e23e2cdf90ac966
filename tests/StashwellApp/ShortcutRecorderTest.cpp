// The shortcut recorder's judgement of key presses, in the stored terms: Command is Ctrl here,
// Option is Alt, Control is Super.
#include "StashwellApp/ShortcutRecorder.h"

#include <QKeyEvent>
#include <gtest/gtest.h>

namespace {

// Each modifier has a bit of its own, so masks combine with | and compare as plain numbers:
// kControl | kShift is 0x1200, and all four together are 0x1B00.
constexpr std::uint32_t kCommand = 0x100, kShift = 0x200, kOption = 0x800, kControl = 0x1000;
const QString kNeedsModifier = QStringLiteral("Add Ctrl, Alt or Super. Shift alone is not enough.");
const QString kQuillvox = QStringLiteral("Alt+Space is used by Quillvox. Choose another shortcut.");
const QString kReserved = QStringLiteral("That shortcut belongs to Copy, Paste, Quit or Close.");

// What onRecord hands over, kept so that the table and the callback can be compared field by
// field.
struct Recorded {
    std::uint32_t keyCode = 0;
    std::uint32_t modifiers = 0;
    QString label;
};

// One table row. A row that sets recorded leaves note empty; a refusal has std::nullopt and the
// exact note, and the loop chooses its checks by that.
struct Case {
    const char* name;
    // Filled in the order key code, modifiers, repeat flag, characters.
    ShortcutRecorder::Press press;
    // Either a recorded combination or the note a refusal leaves.
    std::optional<Recorded> recorded;
    QString note;
};

TEST(ShortcutRecorderTest, JudgesEachCombination)
{
    // Refusals go by the whole mask, not by the key: Ctrl+C is reserved, yet Ctrl+Shift+C and
    // Super+C are recorded. Key code 0 is the A key, so zero must not be read as "no key". Labels
    // put the modifiers in the order ⌃⌥⇧⌘, and a key that brings no characters is named from its
    // code, down to "Key 200" for one without a name.
    const Case cases[] = {
        { "Super+Shift+V", { 9, kControl | kShift, false, "v" }, Recorded { 9, 0x1200, "⌃⇧V" }, {} },
        { "Alt+Space", { 49, kOption, false, " " }, std::nullopt, kQuillvox },
        { "Alt+Shift+Space", { 49, kOption | kShift, false, " " }, Recorded { 49, 0xA00, "⌥⇧Space" }, {} },
        { "Ctrl+C", { 8, kCommand, false, "c" }, std::nullopt, kReserved },
        { "Ctrl+V", { 9, kCommand, false, "v" }, std::nullopt, kReserved },
        { "Ctrl+Q", { 12, kCommand, false, "q" }, std::nullopt, kReserved },
        { "Ctrl+W", { 13, kCommand, false, "w" }, std::nullopt, kReserved },
        { "Ctrl+Shift+C", { 8, kCommand | kShift, false, "c" }, Recorded { 8, 0x300, "⇧⌘C" }, {} },
        { "Super+C", { 8, kControl, false, "c" }, Recorded { 8, 0x1000, "⌃C" }, {} },
        { "Shift+A", { 0, kShift, false, "a" }, std::nullopt, kNeedsModifier },
        { "A", { 0, 0, false, "a" }, std::nullopt, kNeedsModifier },
        { "everything+Return", { 36, kControl | kOption | kShift | kCommand, false, {} },
            Recorded { 36, 0x1B00, "⌃⌥⇧⌘↩" }, {} },
        { "Super+Alt+K", { 40, kControl | kOption, false, "k" }, Recorded { 40, 0x1800, "⌃⌥K" }, {} },
        { "Ctrl+F5", { 96, kCommand, false, {} }, Recorded { 96, 0x100, "⌘F5" }, {} },
        { "Ctrl+unnamed key", { 200, kCommand, false, {} }, Recorded { 200, 0x100, "⌘Key 200" }, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A recorder for each case, because one that has recorded takes no further presses.
        ShortcutRecorder recorder;
        std::optional<Recorded> got;
        recorder.onRecord = [&](std::uint32_t code, std::uint32_t mask, const QString& label) {
            got = Recorded { code, mask, label };
        };
        // True for refused combinations too, so the result does not tell whether anything was
        // recorded; onRecord, note() and finished() do.
        EXPECT_TRUE(recorder.press(c.press));
        if (c.recorded) {
            // The fields are read through the optional below, so the test has to stop here when
            // nothing was recorded.
            ASSERT_TRUE(got);
            EXPECT_EQ(got->keyCode, c.recorded->keyCode);
            EXPECT_EQ(got->modifiers, c.recorded->modifiers);
            EXPECT_EQ(got->label, c.recorded->label);
            EXPECT_TRUE(recorder.finished());
        } else {
            EXPECT_FALSE(got);
            EXPECT_EQ(recorder.note(), c.note);
            EXPECT_FALSE(recorder.finished());
        }
    }
}

TEST(ShortcutRecorderTest, ListensUntilOneCombinationOrEscapeAndThenIgnoresEverything)
{
    ShortcutRecorder recorder;
    int records = 0;
    int cancels = 0;
    recorder.onRecord = [&](std::uint32_t, std::uint32_t, const QString&) { ++records; };
    recorder.onCancel = [&] { ++cancels; };

    // A modifier alone, a repeat and a refusal leave it listening with the note as it was made.
    EXPECT_TRUE(recorder.press({ 55, kCommand, false, {} }));
    EXPECT_EQ(recorder.note(), QStringLiteral("Use Ctrl, Alt or Super with a key."));
    // The same combination is recorded further down, so it is the repeat flag alone that makes
    // this press return false.
    EXPECT_FALSE(recorder.press({ 9, kControl | kShift, true, "v" }));
    recorder.press({ 0, kShift, false, "a" });
    EXPECT_EQ(recorder.note(), kNeedsModifier);
    EXPECT_FALSE(recorder.finished());

    // The first press records and finishes. The second would otherwise make records 2, and the
    // Escape after it (key code 53) would make cancels 1.
    recorder.press({ 9, kControl | kShift, false, "v" });
    recorder.press({ 9, kControl | kShift, false, "v" });
    recorder.press({ 53, 0, false, {} });
    EXPECT_EQ(records, 1);
    EXPECT_EQ(cancels, 0);

    // Escape cancels whatever is held with it, once.
    ShortcutRecorder other;
    other.onCancel = [&] { ++cancels; };
    // The counter is shared with the first recorder, which left it at 0. Escape raises it to 1;
    // the explicit cancel() and the later press find this recorder finished and add nothing.
    other.press({ 53, kCommand | kShift, false, {} });
    other.cancel();
    other.press({ 9, kControl, false, "v" });
    EXPECT_EQ(cancels, 1);
}

TEST(ShortcutRecorderTest, ReadsQtKeyEventsInTheStoredTerms)
{
    // Ctrl+Alt+K as X reports it: the keysym of k, Ctrl and Alt held.
    const QKeyEvent press(
        QEvent::KeyPress, Qt::Key_K, Qt::ControlModifier | Qt::AltModifier, 0, 0x6b, 0, QStringLiteral("k"));
    const auto judged = ShortcutRecorder::Press::fromQt(press);
    ASSERT_TRUE(judged);
    // The same code the table uses for K, so events from Qt and hand-written presses meet the same
    // rules.
    EXPECT_EQ(judged->keyCode, 40u);
    EXPECT_EQ(judged->modifiers, kCommand | kOption);
    EXPECT_EQ(judged->characters, QStringLiteral("k"));
    EXPECT_FALSE(judged->isRepeat);

    // Super is Control as stored.
    const QKeyEvent super(QEvent::KeyPress, Qt::Key_V, Qt::MetaModifier | Qt::ShiftModifier, 0, 0x56, 0);
    // With Shift held the keysym is that of the capital V (0x56), and the event carries no text.
    // The key code must still be 9, the one the table gives for a small v.
    const auto superPress = ShortcutRecorder::Press::fromQt(super);
    ASSERT_TRUE(superPress);
    EXPECT_EQ(superPress->keyCode, 9u);
    EXPECT_EQ(superPress->modifiers, kControl | kShift);
}

} // namespace
