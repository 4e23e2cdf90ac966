/*
 * Runs the dictation program as a child process on a real display and drives it from outside with
 * xdotool key, pointer and window commands. A test first puts the speech model and settings under
 * the test's root, then starts the program, which gets its logging rules and message pattern from
 * the environment set here. The shortcut and dictation helpers follow its progress through stage
 * lines in its log, so they depend on those logging rules. Stamps on the log lines are turned back
 * into arrival-clock times, so key presses and program events can be compared. Results are read
 * back from the settings and data folder.
 */
#include "QuillvoxProcessFixture.h"

#include "Platform/Linux/PocketSphinxEngine.h"
#include "Platform/Linux/SndfileAudioFiles.h"
#include "Platform/TypedSettings.h"
#include "Quillvox/Services/Speech/LocalSpeechModelStore.h"
#include "SpokenPhraseFixture.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <cstdlib>

namespace {

// True only when xdotool ran, ended within 10 seconds and returned zero; a program that can't be
// started also gives false.
bool xdotool(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    return process.waitForFinished(10000) && process.exitStatus() == QProcess::NormalExit
        && process.exitCode() == 0;
}

// A failed run and a run that printed nothing both give an empty string, so callers treat them
// alike.
QString xdotoolOutput(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    if (!process.waitForFinished(10000) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0)
        return QString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

// Each line starts with the program's monotonic time, "%{time boot}", so that latencies do not
// depend on when this process gets round to reading the pipe.
constexpr const char* kMessagePattern = "%{time boot} %{if-category}%{category}: %{endif}%{message}";

} // namespace

// Two xdotool calls: one finds the window's id, the other asks for its geometry. The anchors make
// the pattern match the whole title, so a window whose title merely contains it is not taken.
std::optional<QRect> QuillvoxUnderTest::shownWindow(const QString& title)
{
    const QString ids = xdotoolOutput({ QStringLiteral("search"), QStringLiteral("--onlyvisible"),
        QStringLiteral("--name"), QStringLiteral("^%1$").arg(title) });
    // Several windows may match, one id per line; the first is used.
    const QString id = ids.section(QLatin1Char('\n'), 0, 0).trimmed();
    if (id.isEmpty())
        return std::nullopt;
    // The shell form prints KEY=VALUE lines, so "WIDTH=104" is stored as 104 under WIDTH.
    QHash<QString, int> values;
    for (const QString& line :
        xdotoolOutput({ QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), id })
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        values.insert(line.section(QLatin1Char('='), 0, 0), line.section(QLatin1Char('='), 1).toInt());
    // The window can close between the two calls; the geometry is then missing and the window
    // counts as not shown.
    if (!values.contains(QStringLiteral("WIDTH")))
        return std::nullopt;
    return QRect(values.value(QStringLiteral("X")), values.value(QStringLiteral("Y")),
        values.value(QStringLiteral("WIDTH")), values.value(QStringLiteral("HEIGHT")));
}

bool QuillvoxUnderTest::dragPointer(QPoint from, QPoint to)
{
    auto at = [](QPoint p) {
        return xdotool({ QStringLiteral("mousemove"), QString::number(p.x()), QString::number(p.y()) });
    };
    if (!at(from) || !xdotool({ QStringLiteral("mousedown"), QStringLiteral("1") }))
        return false;
    // A failed move stops further moves but not the release below. With a drag of 120 pixels each
    // step goes 10 further, and step 12 lands exactly on the target.
    bool moved = true;
    for (int step = 1; step <= 12; ++step) {
        moved = moved && at(from + (to - from) * step / 12);
    }
    // The release comes before the test of `moved`, because the other order would skip it after a
    // failed move and leave the button down.
    return xdotool({ QStringLiteral("mouseup"), QStringLiteral("1") }) && moved;
}

QString QuillvoxUnderTest::programPath()
{
    return ProgramUnderTest::programPath(QStringLiteral("quillvox"));
}

std::optional<QString> QuillvoxUnderTest::missingProgram()
{
    return ProgramUnderTest::missingProgram(QStringLiteral("quillvox"));
}

// This is the form written to the settings, while the helpers press `shortcutKeys()`; the two must
// name the same keys or no recording starts.
RecordingShortcut QuillvoxUnderTest::shortcut()
{
    return RecordingShortcut { 2, RecordingShortcut::kCommand | RecordingShortcut::kOption,
        QStringLiteral("D") };
}

QuillvoxUnderTest::QuillvoxUnderTest(const QString& root, const QString& program)
    : ProgramUnderTest(program, QString::fromLatin1(kDBusName), root)
{
}

QuillvoxUnderTest::~QuillvoxUnderTest()
{
    // Never leave the keys held for whatever runs next on the display.
    xdotool({ QStringLiteral("keyup"), shortcutKeys() });
}

QString QuillvoxUnderTest::dataFolder() const
{
    return dataHome() + QStringLiteral("/Quillvox");
}

QString QuillvoxUnderTest::speechModelFolder() const
{
    return dataFolder() + QStringLiteral("/SpeechModels");
}

std::optional<QString> QuillvoxUnderTest::installSpeechModel() const
{
    Platform::PocketSphinxEngine engine;
    Platform::SndfileAudioFiles files;
    LocalSpeechModelStore store(engine, files, LocalSpeechSource::packaged(), speechModelFolder());
    store.download();
    // The wait keeps the event loop turning while the store works. It ends on failure as well as
    // success, hence the check of the state after it.
    if (!QTest::qWaitFor([&] { return !store.isDownloading(); }, 120000))
        return QStringLiteral("the speech model did not install within two minutes");
    if (store.state().kind != LocalSpeechModelState::Kind::ready)
        return QStringLiteral("the speech model is not ready: %1").arg(store.message());
    return std::nullopt;
}

void QuillvoxUnderTest::writeSettings(bool pasteOnStop, bool copyOnStop) const
{
    Platform::TypedSettings settings(
        QStringLiteral("com.larkwen.quillvox"), configHome() + QStringLiteral("/larkwen"));
    settings.setValue(QStringLiteral("recordingShortcut"), shortcut().encoded());
    settings.setValue(QStringLiteral("family.pasteOnStop"), pasteOnStop);
    settings.setValue(QStringLiteral("flow.copyOnStop"), copyOnStop);
    settings.setValue(QStringLiteral("hasSeenWelcomeV02"), true);
    // Muting every other program while recording would silence the speech played into the
    // microphone, which is another program's output here.
    settings.setValue(QStringLiteral("muteWhileRecording"), false);
    settings.sync();
}

void QuillvoxUnderTest::writeNewUserSettings() const
{
    Platform::TypedSettings settings(
        QStringLiteral("com.larkwen.quillvox"), configHome() + QStringLiteral("/larkwen"));
    // As in writeSettings: the speech reaches the microphone through another program's sound,
    // which muting would silence. Nothing else is set: no welcome seen, no shortcut, no model.
    settings.setValue(QStringLiteral("muteWhileRecording"), false);
    settings.sync();
}

// Opens the settings afresh on each call, so a test can poll for a value the running program is
// about to write.
QVariant QuillvoxUnderTest::settingsValue(const QString& key) const
{
    Platform::TypedSettings settings(
        QStringLiteral("com.larkwen.quillvox"), configHome() + QStringLiteral("/larkwen"));
    settings.sync();
    return settings.value(key);
}

QProcessEnvironment QuillvoxUnderTest::environment() const
{
    QProcessEnvironment env = ProgramUnderTest::environment();
    if (!m_display.isEmpty())
        env.insert(QStringLiteral("DISPLAY"), m_display);
    // Both modes keep the start-up stages in the log, which `holdShortcut` and `dictate` wait for,
    // and both patterns begin with the time that `read` strips off.
    if (m_defaultLogLevel) {
        env.insert(QStringLiteral("QT_LOGGING_RULES"),
            QStringLiteral("qt.qpa.*=false;com.larkwen.quillvox.CaptureStartup.debug=true"));
        env.insert(QStringLiteral("QT_MESSAGE_PATTERN"),
            QStringLiteral("%{time boot} %{type} %{if-category}%{category}: %{endif}%{message}"));
        return env;
    }
    env.insert(QStringLiteral("QT_LOGGING_RULES"),
        QStringLiteral("qt.qpa.*=false;com.larkwen.*=true;dev.larkwen.*=true"));
    env.insert(QStringLiteral("QT_MESSAGE_PATTERN"), QLatin1String(kMessagePattern));
    return env;
}

// On success the keys stay down, and the caller must release them. The deadline is checked only
// between presses, so a round begun just before it can overrun by the 3 seconds of its wait.
std::optional<qint64> QuillvoxUnderTest::holdShortcut(int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired() && isRunning()) {
        // Taken before the press, so that a stage line from an earlier recording is not mistaken
        // for this one.
        const int from = lineCount();
        const qint64 pressed = nowMs();
        if (!xdotool({ QStringLiteral("keydown"), shortcutKeys() }))
            return std::nullopt;
        // The hold becomes a recording after 350 ms; its trace starts then.
        if (waitForLine(QStringLiteral("stage="), from, 3000))
            return pressed;
        // Pressed before the program had taken the keys: they went elsewhere.
        xdotool({ QStringLiteral("keyup"), shortcutKeys() });
    }
    return std::nullopt;
}

qint64 QuillvoxUnderTest::releaseShortcut()
{
    // Read before xdotool starts, so latencies counted from here include the time it takes to send
    // the keys.
    const qint64 released = nowMs();
    xdotool({ QStringLiteral("keyup"), shortcutKeys() });
    return released;
}

std::optional<HeldDictation> QuillvoxUnderTest::dictate(
    const QString& wavPath, QString* error, const std::function<void()>& beforeRelease)
{
    // Every failure after this point goes through here, so the keys never stay held; `error` must
    // not be null.
    const auto fail = [&](const QString& why) -> std::optional<HeldDictation> {
        releaseShortcut();
        *error = why + QStringLiteral("\nquillvox said:\n") + log();
        return std::nullopt;
    };
    HeldDictation times;
    // Counted before the hold, since the audio line may already be logged by the time
    // `holdShortcut` returns.
    const int from = lineCount();
    const auto pressed = holdShortcut(30000);
    if (!pressed)
        return fail(QStringLiteral("holding the shortcut never started a recording"));
    times.pressedAt = *pressed;
    const auto audio = waitForLine(QStringLiteral("stage=audioReady"), from, 20000);
    if (!audio)
        return fail(QStringLiteral("the microphone never ran"));
    times.audioAt = audio->atMs;
    MicrophoneFeed feed;
    if (const auto failed = feed.play(wavPath))
        return fail(*failed);
    // A player that ended badly fails the dictation too, as the words may not all have been heard.
    if (!QTest::qWaitFor([&] { return !feed.isPlaying(); }, 60000) || !feed.finishedCleanly())
        return fail(QStringLiteral("the speech did not play"));
    if (beforeRelease)
        beforeRelease();
    times.releasedAt = releaseShortcut();
    return times;
}

LogLine QuillvoxUnderTest::read(LogLine line) const
{
    static const QRegularExpression stamped(QStringLiteral("^\\s*(\\d+)\\.(\\d{3}) (.*)$"));
    if (const auto match = stamped.match(line.text); match.hasMatch()) {
        // The stamp counts milliseconds in 32 bits; it is trusted only when it lies just
        // before the moment the line arrived.
        const quint32 written
            = quint32(match.captured(1).toLongLong() * 1000 + match.captured(2).toLongLong());
        // Unsigned subtraction survives the wrap at 4294967296: an arrival at 4294967300 becomes
        // 4, and a stamp of 4294967290 gives an age of 10. Ordinarily, "12.345" arriving at 12350
        // has age 5, and the line is moved back to 12345.
        const qint32 age = qint32(quint32(line.atMs) - written);
        if (age >= 0 && age < 2000)
            line.atMs -= age;
        // The stamp is cut off even when its time was not used; lines without one pass through
        // unchanged.
        line.text = match.captured(3);
    }
    return line;
}

std::optional<QList<Quillvox::Thought>> QuillvoxUnderTest::thoughts() const
{
    QFile file(dataFolder() + QStringLiteral("/thoughts.json"));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return Quillvox::Thought::decodeList(file.readAll());
}

// Empty when the thought names no audio file; whether the file exists is not checked.
QString QuillvoxUnderTest::audioPath(const Quillvox::Thought& thought) const
{
    const auto name = thought.audioFileName();
    return name ? dataFolder() + QStringLiteral("/Audio/") + *name : QString();
}
