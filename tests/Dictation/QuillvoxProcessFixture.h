#pragma once

#include "Family/RecordingShortcut.h"
#include "Quillvox/Models/Thought.h"
#include "tests/support/ProgramUnderTest.h"

#include <QList>
#include <QProcessEnvironment>
#include <QRect>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>
#include <optional>

// The moments of one dictation made by holding the shortcut (monotonic ms).
struct HeldDictation {
    qint64 pressedAt = 0;
    qint64 audioAt = 0; // the program reported its microphone running
    qint64 releasedAt = 0;
};

// The dictation program run as its user would run it, with a home, settings, data and runtime
// folder of its own under one root, on the test desktop's display, session bus and sound server.
class QuillvoxUnderTest : public ProgramUnderTest {
public:
    static constexpr const char* kDBusName = "com.larkwen.quillvox";

    static QString programPath();
    // "quillvox is not built" until the program is built beside the test programs.
    static std::optional<QString> missingProgram();
    // The shortcut the program is given: Command-Option-D as stored, Ctrl+Alt+D on this keyboard.
    static RecordingShortcut shortcut();
    // The keys of the program's shortcut as xdotool names them: those of `shortcut()` unless the
    // test has the user record others.
    QString shortcutKeys() const { return m_shortcutKeys; }
    void useShortcutKeys(const QString& keys) { m_shortcutKeys = keys; }
    // A window of the program shown on screen, by its title ("Quillvox recorder" is the pill's
    // panel), in top-left screen coordinates; nothing when none is shown.
    static std::optional<QRect> shownWindow(const QString& title);
    // Drags with the left button from `from` to `to` in a few steps, as a hand would.
    static bool dragPointer(QPoint from, QPoint to);
    // Runs the program at the log level its users get, with the one trace the shortcut helpers
    // wait for (the recording's start-up stages) turned on; each line then names its level
    // ("debug", "info", "warning", ...) before its category.
    void useDefaultLogLevel() { m_defaultLogLevel = true; }

    // `program` is the executable's path beside the test's own, by default the built program.
    explicit QuillvoxUnderTest(const QString& root, const QString& program = QStringLiteral("quillvox"));
    ~QuillvoxUnderTest() override;

    QString dataFolder() const; // .../Quillvox
    QString speechModelFolder() const;

    // Copies and verifies the packaged speech model where the program looks for it, through
    // the program's own model store. Answers what went wrong, if anything.
    std::optional<QString> installSpeechModel() const;
    // The settings the program reads at start.
    void writeSettings(bool pasteOnStop, bool copyOnStop) const;
    // A new user's settings: none, but for the one the test desktop needs (see the definition).
    void writeNewUserSettings() const;
    // A value of the program's settings as they are on disk now.
    QVariant settingsValue(const QString& key) const;
    // Runs the program on another X display (":N") than the test desktop's.
    void useDisplay(const QString& display) { m_display = display; }

    // Holds the shortcut down until a recording starts (the program logs its first start-up
    // stage). Presses again while the program has not yet taken the keys. Answers the moment
    // of the press that took, or nothing.
    std::optional<qint64> holdShortcut(int timeoutMs);
    // Releases the shortcut; answers the moment of the release.
    qint64 releaseShortcut();
    // Holds the shortcut, plays the file into the microphone once the program's audio runs,
    // and releases the shortcut when it has all played (after `beforeRelease`, when given).
    // Nothing, and why in `error`, when a step failed; the shortcut is released then too.
    std::optional<HeldDictation> dictate(
        const QString& wavPath, QString* error, const std::function<void()>& beforeRelease = {});

    // The thoughts as the program stored them; nothing when the file is missing or damaged.
    std::optional<QList<Quillvox::Thought>> thoughts() const;
    QString audioPath(const Quillvox::Thought& thought) const;

protected:
    QProcessEnvironment environment() const override;
    // Each line starts with the program's monotonic time.
    LogLine read(LogLine line) const override;

private:
    QString m_shortcutKeys = QStringLiteral("ctrl+alt+d");
    bool m_defaultLogLevel = false;
    QString m_display;
};
