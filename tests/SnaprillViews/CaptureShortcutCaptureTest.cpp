// The capture shortcut row's recorder over the model: which key sequences record which shortcut,
// which keys are refused and why, which events it keeps from the window, and how a capture ends.
#include "Snaprill/Views/CaptureShortcutCapture.h"

#include "tests/Snaprill/SnaprillFixture.h"

using Family::CapturedKey;
using Snaprill::CaptureShortcutCapture;
using Kind = RecordingShortcut::KeyEvent::Kind;
using Disposition = CaptureShortcutCapture::Disposition;

namespace {

// The names follow the keys in the case names below: kCommand stands for Ctrl and kOption for Alt.
// Super is kControl, so kControl must not be taken for Ctrl when a case is added.
constexpr std::uint32_t kCtrl = RecordingShortcut::kCommand;
constexpr std::uint32_t kShift = RecordingShortcut::kShift;
constexpr std::uint32_t kAlt = RecordingShortcut::kOption;
const QString kNeedsModifier = QStringLiteral("Add Ctrl, Alt or Super. Shift alone is not enough.");

// One key event and what the recorder must answer to it. The two trailing defaults let a step
// leave out its text and its repeat flag.
struct Step {
    Kind kind;
    std::uint32_t keyCode;
    std::uint32_t modifiers;
    Disposition expected;
    const char* characters = "";
    bool repeat = false;
};

// A press is expected to be consumed in every case here, even one that is then refused, so a bare
// A typed while recording does not reach the window.
Step down(std::uint32_t keyCode, std::uint32_t modifiers, const char* characters = "", bool repeat = false)
{
    return { Kind::keyDown, keyCode, modifiers, Disposition::consume, characters, repeat };
}
// The caller names the outcome, because a release is consumed when it completes or cancels the
// capture and passed on when its press was refused, replaced by a later key or never seen.
Step up(std::uint32_t keyCode, std::uint32_t modifiers, Disposition expected)
{
    return { Kind::keyUp, keyCode, modifiers, expected };
}
// Modifier changes are expected to pass, so the window goes on seeing them during a capture.
Step flags(std::uint32_t keyCode, std::uint32_t modifiers)
{
    return { Kind::flagsChanged, keyCode, modifiers, Disposition::pass };
}

// Key 21 is recorded by no case below, so finding this value afterwards proves that nothing was
// stored over it.
const RecordingShortcut kStored { 21, kCtrl | kShift, QStringLiteral("4") };

class CaptureShortcutRecorder : public SnaprillFixture {
protected:
    void SetUp() override
    {
        // Stored before the handler is installed, so that this set-up step adds nothing to the
        // list of changes.
        model().setCaptureShortcut(kStored);
        model().onShortcutChanged = [this] { changes.append(model().capturingShortcut()); };
        capture.setModel(&model());
    }

    // The model's capturing flag at each shortcut-changed call.
    QList<bool> changes;
    // Declared after the list so that it is destroyed first: a recorder going away in mid-capture
    // ends recording, and the model's handler then still has a list to append to.
    CaptureShortcutCapture capture;
};

TEST_F(CaptureShortcutRecorder, KeySequencesRecordWhatTheUserMeant)
{
    struct Case {
        const char* name;
        QList<Step> steps;
        std::optional<RecordingShortcut> recorded; // nothing: the stored shortcut stays
        bool stillRecording;
        QString refusal;
    };
    // A press only makes a shortcut pending; the release of that same key stores it. In the A and
    // B case, A is pending until B's press replaces it, so A's release matches nothing and passes,
    // and B's release stores Ctrl+B. The modifiers come from the press, and letters are stored in
    // upper case, "s" as "S".
    const Case cases[] = {
        { "Ctrl+Shift+5, pressed and released",
            { down(23, kCtrl | kShift, "5"), up(23, kCtrl | kShift, Disposition::consume) },
            RecordingShortcut { 23, kCtrl | kShift, QStringLiteral("5") }, false, {} },
        { "Shift let go first: taken at the key's release with the modifiers of its press",
            { down(23, kCtrl | kShift, "5"), up(23, kCtrl, Disposition::consume) },
            RecordingShortcut { 23, kCtrl | kShift, QStringLiteral("5") }, false, {} },
        { "a held key repeats: one shortcut at the release",
            { down(1, kAlt, "s"), down(1, kAlt, "s", true), down(1, kAlt, "s", true),
                up(1, kAlt, Disposition::consume) },
            RecordingShortcut { 1, kAlt, QStringLiteral("S") }, false, {} },
        { "A pressed, B pressed, A released, B released: B's release takes B",
            { down(0, kCtrl, "a"), down(11, kCtrl, "b"), up(0, kCtrl, Disposition::pass),
                up(11, kCtrl, Disposition::consume) },
            RecordingShortcut { 11, kCtrl, QStringLiteral("B") }, false, {} },
        { "Escape going down gives up", { down(53, 0) }, std::nullopt, false, {} },
        { "Escape going up gives up too", { up(53, 0, Disposition::consume) }, std::nullopt, false, {} },
        { "Ctrl+Escape cannot be recorded", { down(0, kCtrl, "a"), down(53, kCtrl) }, std::nullopt, false,
            {} },
        { "a bare letter is refused and the row keeps listening",
            { down(0, 0, "a"), up(0, 0, Disposition::pass) }, std::nullopt, true, kNeedsModifier },
        { "Space alone is refused", { down(49, 0) }, std::nullopt, true, kNeedsModifier },
        { "Shift is not enough", { down(0, kShift, "a") }, std::nullopt, true, kNeedsModifier },
        { "a digit is refused, then Super with it is taken",
            { down(18, 0, "1"), up(18, 0, Disposition::pass), down(18, RecordingShortcut::kControl, "1"),
                up(18, RecordingShortcut::kControl, Disposition::consume) },
            RecordingShortcut { 18, RecordingShortcut::kControl, QStringLiteral("1") }, false, {} },
        { "a lone Alt pressed and released records nothing", { flags(58, kAlt), flags(58, 0) }, std::nullopt,
            true, {} },
        { "a key's release without its press goes on to the window", { up(15, 0, Disposition::pass) },
            std::nullopt, true, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The recorder and the model are shared by all cases, so the shortcut an earlier case
        // recorded has to be put back first.
        model().setCaptureShortcut(kStored);
        capture.beginCapture();
        ASSERT_TRUE(model().capturingShortcut());
        ASSERT_TRUE(capture.capturing());
        for (const Step& step : c.steps) {
            const CapturedKey key {
                { step.kind, step.keyCode, step.modifiers, QString::fromLatin1(step.characters) }, step.repeat
            };
            // Not an assertion that stops the test: the remaining steps still run, and the end
            // state is checked as well.
            EXPECT_EQ(capture.handle(key), step.expected) << "key " << step.keyCode;
        }
        // No recorded value means that the old shortcut survives, not that it was removed.
        EXPECT_EQ(model().captureShortcut(), c.recorded.value_or(kStored));
        EXPECT_EQ(model().capturingShortcut(), c.stillRecording);
        EXPECT_EQ(capture.isMonitoring(), c.stillRecording);
        EXPECT_EQ(capture.refusal(), c.refusal);
        // Called even where the sequence has already ended the capture, so ending twice must do no
        // harm. Where the row still listens, this is what ends the capture and drops the refusal
        // before the next case.
        capture.endCapture();
        EXPECT_FALSE(model().capturingShortcut());
        EXPECT_TRUE(capture.refusal().isEmpty()) << "a refusal belongs to the capture it was made in";
    }
}

TEST_F(CaptureShortcutRecorder, ARecordedShortcutIsStoredWhileStillRecordingThenRecordingEnds)
{
    // The delegate registers nothing while recording: storing the new shortcut before the end
    // means only the new one is registered, once.
    capture.beginCapture();
    // Drops whatever the start of the capture reported, leaving the calls made by the two key
    // events.
    changes.clear();
    capture.handle({ { Kind::keyDown, 23, kCtrl | kShift, QStringLiteral("5") }, false });
    capture.handle({ { Kind::keyUp, 23, kCtrl | kShift, QString() }, false });
    // True comes from storing the shortcut with recording still on, false from recording ending.
    // The opposite order would have the old shortcut registered again before the new one.
    EXPECT_EQ(changes, (QList<bool> { true, false }));
    // Decoded from the saved settings rather than asked of the model, so it proves that the
    // shortcut was written.
    EXPECT_EQ(RecordingShortcut::decode(*defaults.dataValue(QStringLiteral("captureShortcut"))),
        (RecordingShortcut { 23, kCtrl | kShift, QStringLiteral("5") }));
}

TEST_F(CaptureShortcutRecorder, ClearingEndsRecordingAndRemovesTheStoredShortcut)
{
    capture.beginCapture();
    capture.clear();
    EXPECT_FALSE(model().captureShortcut());
    EXPECT_FALSE(model().capturingShortcut());
    EXPECT_FALSE(capture.isMonitoring());
    EXPECT_FALSE(capture.hasShortcut());
    EXPECT_TRUE(capture.shortcut().isNull());
    // The key itself is gone; an empty value left in its place would fail here.
    EXPECT_FALSE(defaults.contains(QStringLiteral("captureShortcut")));
}

TEST_F(CaptureShortcutRecorder, TheRowGoingAwayEndsRecording)
{
    // A second recorder on the same model, held by pointer so that it can be destroyed while it is
    // still capturing.
    auto row = std::make_unique<CaptureShortcutCapture>();
    row->setModel(&model());
    row->beginCapture();
    // The press without its release leaves Ctrl+S pending. Destroying the row must drop it, not
    // store it.
    row->handle({ { Kind::keyDown, 1, kCtrl, QStringLiteral("s") }, false });
    ASSERT_TRUE(model().capturingShortcut());
    row.reset();
    EXPECT_FALSE(model().capturingShortcut());
    EXPECT_EQ(model().captureShortcut(), kStored);
}

// Here recording is ended through the model and not through the recorder, which has to notice the
// change, stop listening and forget the pending key.
TEST_F(CaptureShortcutRecorder, TheModelEndingRecordingStopsTheListening)
{
    capture.beginCapture();
    capture.handle({ { Kind::keyDown, 1, kCtrl, QStringLiteral("s") }, false });
    model().setCapturingShortcut(false);
    EXPECT_FALSE(capture.isMonitoring());
    EXPECT_FALSE(capture.pendingShortcut());
    EXPECT_EQ(model().captureShortcut(), kStored);
}

} // namespace
