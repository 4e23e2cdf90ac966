#include "QuillvoxProcessFixture.h"

#include "Platform/Linux/PocketSphinxEngine.h"
#include "Platform/Linux/SndfileAudioFiles.h"
#include "Platform/TypedSettings.h"
#include "Quillvox/Services/LocalSpeechModelStore.h"
#include "SpokenPhraseFixture.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTest>

namespace {

bool xdotool(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    return process.waitForFinished(10000) && process.exitStatus() == QProcess::NormalExit
        && process.exitCode() == 0;
}

// Each line starts with the program's monotonic time, "%{time boot}", so that latencies do not
// depend on when this process gets round to reading the pipe.
constexpr const char* kMessagePattern = "%{time boot} %{if-category}%{category}: %{endif}%{message}";

} // namespace

QString QuillvoxUnderTest::programPath()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/quillvox");
}

std::optional<QString> QuillvoxUnderTest::missingProgram()
{
    if (!QFileInfo(programPath()).isExecutable())
        return QStringLiteral("quillvox is not built");
    return std::nullopt;
}

RecordingShortcut QuillvoxUnderTest::shortcut()
{
    return RecordingShortcut { 2, RecordingShortcut::kCommand | RecordingShortcut::kOption,
        QStringLiteral("D") };
}

qint64 QuillvoxUnderTest::nowMs()
{
    return QDeadlineTimer::current(Qt::PreciseTimer).deadline();
}

QuillvoxUnderTest::QuillvoxUnderTest(const QString& root)
    : m_home(root + QStringLiteral("/home"))
    , m_config(root + QStringLiteral("/config"))
    , m_data(root + QStringLiteral("/data"))
    , m_runtime(root + QStringLiteral("/run"))
{
    for (const QString& folder : { m_home, m_config, m_data, m_runtime })
        QDir().mkpath(folder);
    QFile::setPermissions(
        m_runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QObject::connect(&m_process, &QProcess::readyReadStandardError, &m_process, [this] { readLog(); });
}

QuillvoxUnderTest::~QuillvoxUnderTest()
{
    // Never leave the keys held for whatever runs next on the display.
    xdotool({ QStringLiteral("keyup"), shortcutKeys() });
    if (isRunning()) {
        m_process.terminate();
        if (!m_process.waitForFinished(10000))
            m_process.kill();
        m_process.waitForFinished(5000);
    }
}

QString QuillvoxUnderTest::dataFolder() const
{
    return m_data + QStringLiteral("/Quillvox");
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
    if (!QTest::qWaitFor([&] { return !store.isDownloading(); }, 120000))
        return QStringLiteral("the speech model did not install within two minutes");
    if (store.state().kind != LocalSpeechModelState::Kind::ready)
        return QStringLiteral("the speech model is not ready: %1").arg(store.message());
    return std::nullopt;
}

void QuillvoxUnderTest::writeSettings(bool pasteOnStop, bool copyOnStop) const
{
    Platform::TypedSettings settings(
        QStringLiteral("com.larkwen.quillvox"), m_config + QStringLiteral("/larkwen"));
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
        QStringLiteral("com.larkwen.quillvox"), m_config + QStringLiteral("/larkwen"));
    // As in writeSettings: the speech reaches the microphone through another program's sound,
    // which muting would silence. Nothing else is set: no welcome seen, no shortcut, no model.
    settings.setValue(QStringLiteral("muteWhileRecording"), false);
    settings.sync();
}

QVariant QuillvoxUnderTest::settingsValue(const QString& key) const
{
    Platform::TypedSettings settings(
        QStringLiteral("com.larkwen.quillvox"), m_config + QStringLiteral("/larkwen"));
    settings.sync();
    return settings.value(key);
}

QProcessEnvironment QuillvoxUnderTest::environment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The sound server's socket lives in the desktop's runtime folder, which the program no
    // longer sees once it has one of its own.
    const QString desktopRuntime = env.value(QStringLiteral("XDG_RUNTIME_DIR"));
    if (!env.contains(QStringLiteral("PULSE_SERVER")) && !desktopRuntime.isEmpty()
        && QFileInfo::exists(desktopRuntime + QStringLiteral("/pulse/native")))
        env.insert(QStringLiteral("PULSE_SERVER"),
            QStringLiteral("unix:") + desktopRuntime + QStringLiteral("/pulse/native"));
    env.insert(QStringLiteral("HOME"), m_home);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_config);
    env.insert(QStringLiteral("XDG_DATA_HOME"), m_data);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime);
    if (!m_display.isEmpty())
        env.insert(QStringLiteral("DISPLAY"), m_display);
    // The wheel's sounds are told by their log lines.
    env.insert(QStringLiteral("QT_LOGGING_RULES"),
        QStringLiteral("qt.qpa.*=false;com.larkwen.quillvox.*=true;com.larkwen.tovren.family.wheel.*=true"));
    env.insert(QStringLiteral("QT_MESSAGE_PATTERN"), QLatin1String(kMessagePattern));
    return env;
}

std::optional<QString> QuillvoxUnderTest::start()
{
    m_process.setProcessEnvironment(environment());
    m_process.start(programPath(), {});
    if (!m_process.waitForStarted(10000))
        return QStringLiteral("quillvox did not start: %1").arg(m_process.errorString());
    if (!QDBusConnection::sessionBus().isConnected())
        return QStringLiteral("no session bus");
    const bool named = QTest::qWaitFor([&] { return !isRunning() || ownsBusName(); }, 30000);
    if (!isRunning())
        return QStringLiteral("quillvox ended at start (status %1):\n%2")
            .arg(m_process.exitCode())
            .arg(log());
    if (!named)
        return QStringLiteral("quillvox never took the name %1 on the session bus:\n%2")
            .arg(QLatin1String(kDBusName), log());
    return std::nullopt;
}

bool QuillvoxUnderTest::ownsBusName() const
{
    auto* bus = QDBusConnection::sessionBus().interface();
    if (!bus || !isRunning())
        return false;
    const auto owner = bus->servicePid(QLatin1String(kDBusName));
    return owner.isValid() && qint64(owner.value()) == pid();
}

std::unique_ptr<QProcess> QuillvoxUnderTest::startAnotherCopy() const
{
    auto copy = std::make_unique<QProcess>();
    copy->setProcessEnvironment(environment());
    copy->setProcessChannelMode(QProcess::MergedChannels);
    copy->start(programPath(), {});
    return copy;
}

std::optional<QString> QuillvoxUnderTest::terminate()
{
    if (!isRunning())
        return QStringLiteral("quillvox was no longer running:\n%1").arg(log());
    m_process.terminate();
    if (!m_process.waitForFinished(15000))
        return QStringLiteral("quillvox did not end within 15 s of SIGTERM");
    readLog();
    if (m_process.exitStatus() != QProcess::NormalExit)
        return QStringLiteral("quillvox crashed on SIGTERM:\n%1").arg(log());
    if (m_process.exitCode() != 0)
        return QStringLiteral("quillvox ended with status %1:\n%2").arg(m_process.exitCode()).arg(log());
    return std::nullopt;
}

std::optional<qint64> QuillvoxUnderTest::holdShortcut(int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired() && isRunning()) {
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
    const qint64 released = nowMs();
    xdotool({ QStringLiteral("keyup"), shortcutKeys() });
    return released;
}

std::optional<HeldDictation> QuillvoxUnderTest::dictate(const QString& wavPath, QString* error)
{
    const auto fail = [&](const QString& why) -> std::optional<HeldDictation> {
        releaseShortcut();
        *error = why + QStringLiteral("\nquillvox said:\n") + log();
        return std::nullopt;
    };
    HeldDictation times;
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
    if (!QTest::qWaitFor([&] { return !feed.isPlaying(); }, 60000) || !feed.finishedCleanly())
        return fail(QStringLiteral("the speech did not play"));
    times.releasedAt = releaseShortcut();
    return times;
}

void QuillvoxUnderTest::readLog()
{
    m_pending.append(m_process.readAllStandardError());
    static const QRegularExpression stamped(QStringLiteral("^\\s*(\\d+)\\.(\\d{3}) (.*)$"));
    for (qsizetype end = m_pending.indexOf('\n'); end >= 0; end = m_pending.indexOf('\n')) {
        LogLine line { nowMs(), QString::fromUtf8(m_pending.left(end)) };
        m_pending.remove(0, end + 1);
        if (const auto match = stamped.match(line.text); match.hasMatch()) {
            // The stamp counts milliseconds in 32 bits; it is trusted only when it lies just
            // before the moment the line arrived.
            const quint32 written
                = quint32(match.captured(1).toLongLong() * 1000 + match.captured(2).toLongLong());
            const qint32 age = qint32(quint32(line.atMs) - written);
            if (age >= 0 && age < 2000)
                line.atMs -= age;
            line.text = match.captured(3);
        }
        m_lines.append(line);
    }
}

const QList<LogLine>& QuillvoxUnderTest::lines()
{
    readLog();
    return m_lines;
}

QString QuillvoxUnderTest::log()
{
    QStringList texts;
    for (const LogLine& line : lines())
        texts.append(line.text);
    return texts.join(QLatin1Char('\n'));
}

std::optional<LogLine> QuillvoxUnderTest::waitForLine(const QString& needle, int from, int timeoutMs)
{
    std::optional<LogLine> found;
    // The answer is in `found`.
    (void)QTest::qWaitFor(
        [&] {
            const QList<LogLine>& all = lines();
            for (qsizetype i = from; i < all.size(); ++i) {
                if (all[i].text.contains(needle)) {
                    found = all[i];
                    return true;
                }
            }
            return !isRunning();
        },
        timeoutMs);
    return found;
}

std::optional<QList<Quillvox::Thought>> QuillvoxUnderTest::thoughts() const
{
    QFile file(dataFolder() + QStringLiteral("/thoughts.json"));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return Quillvox::Thought::decodeList(file.readAll());
}

QString QuillvoxUnderTest::audioPath(const Quillvox::Thought& thought) const
{
    const auto name = thought.audioFileName();
    return name ? dataFolder() + QStringLiteral("/Audio/") + *name : QString();
}
