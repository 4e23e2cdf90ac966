/*
 * Runs the screenshot program and a pattern window as child processes and turns what they print
 * into data that tests can wait on. Settings go to disk before the program starts, and its log
 * lines then pass through a parser that moves the time stamp out of the text. The pointer and key
 * tools run as short blocking processes on the same display as the program. The pattern window's
 * output is split into one area, set by its "ready" line, and a queue of events that tests wait on
 * and then take.
 */
#include "SnaprillProcessFixture.h"

#include "Platform/TypedSettings.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <cstdio>

// The same chord as shortcutKeys(), which tests send through xdotool. Change both together, or the
// keys sent no longer match the stored setting.
RecordingShortcut SnaprillUnderTest::shortcut()
{
    return RecordingShortcut { 21, RecordingShortcut::kCommand | RecordingShortcut::kShift,
        QStringLiteral("4") };
}

SnaprillUnderTest::SnaprillUnderTest(const QString& root, const QString& display)
    : ProgramUnderTest(QStringLiteral("snaprill"), QString::fromLatin1(kDBusName), root)
    , m_display(display)
{
}

SnaprillUnderTest::~SnaprillUnderTest()
{
    // Never leave a button or the shortcut held for whatever runs next on the display.
    xte(QStringLiteral("mouseup 1"));
    xdotool({ QStringLiteral("keyup"), shortcutKeys() });
}

void SnaprillUnderTest::writeSettings(const std::optional<QString>& saveFolder) const
{
    Platform::TypedSettings settings(QStringLiteral("dev.larkwen.snaprill"), configFolder());
    settings.setValue(QStringLiteral("captureRequested"), true);
    settings.setValue(QStringLiteral("settingsIntroduced"), true);
    settings.setValue(QStringLiteral("captureShortcut"), shortcut().encoded());
    // Written in both cases, so that a call without a folder turns saving off explicitly.
    settings.setValue(QStringLiteral("saveToFolder"), saveFolder.has_value());
    if (saveFolder)
        settings.setValue(QStringLiteral("captureFolderBookmark"), saveFolder->toUtf8());
    settings.sync();
    // The family's sound is off: nothing to hear on the test desktop.
    Platform::TypedSettings family(
        QString::fromLatin1(Platform::TypedSettings::kFamilySuite), configFolder());
    family.setValue(QStringLiteral("family.sound"), QStringLiteral("off"));
    family.sync();
}

QProcessEnvironment SnaprillUnderTest::environment() const
{
    QProcessEnvironment env = ProgramUnderTest::environment();
    if (!m_display.isEmpty())
        env.insert(QStringLiteral("DISPLAY"), m_display);
    env.insert(QStringLiteral("QT_LOGGING_RULES"),
        QStringLiteral(
            "qt.qpa.*=false;dev.larkwen.snaprill.*=true;com.larkwen.tovren.family.transport.debug=true"));
    // Each line starts with the program's monotonic time, so that timings do not depend on when
    // this process gets round to reading the pipe.
    env.insert(QStringLiteral("QT_MESSAGE_PATTERN"),
        QStringLiteral("%{time boot} %{if-category}%{category}: %{endif}%{message}"));
    return env;
}

// Qt pads the boot time with spaces, so the line is trimmed before its first field is taken: "
// 12.500 Copied" becomes atMs 12500 and the text "Copied". A line that does not begin with a
// number keeps its text and the moment it came with.
LogLine SnaprillUnderTest::read(LogLine line) const
{
    const QString stamp = line.text.trimmed().section(QLatin1Char(' '), 0, 0);
    bool stamped = false;
    const double seconds = stamp.toDouble(&stamped);
    if (stamped) {
        line.atMs = qint64(seconds * 1000);
        line.text = line.text.trimmed().section(QLatin1Char(' '), 1);
    }
    return line;
}

std::optional<QString> SnaprillUnderTest::start()
{
    if (const auto failure = ProgramUnderTest::start())
        return failure;
    if (!waitForLine(QStringLiteral("The mouse hold is ours"), 0, 15000))
        return QStringLiteral("snaprill was never given the mouse hold:\n%1").arg(log());
    return std::nullopt;
}

// A single pass over the lines without waiting: call it once waitForLine() has seen the needle.
std::optional<qint64> SnaprillUnderTest::lineTime(const QString& needle, int from)
{
    const QList<LogLine>& all = lines();
    for (qsizetype i = from; i < all.size(); ++i) {
        if (all[i].text.contains(needle))
            return all[i].atMs;
    }
    return std::nullopt;
}

bool SnaprillUnderTest::xte(const QString& command) const
{
    return run(QStringLiteral("xte"), { command });
}

bool SnaprillUnderTest::xdotool(const QStringList& arguments) const
{
    return run(QStringLiteral("xdotool"), arguments);
}

bool SnaprillUnderTest::run(const QString& program, const QStringList& arguments) const
{
    QProcess process;
    if (!m_display.isEmpty()) {
        // A process environment replaces the inherited one completely, so it starts as a copy;
        // otherwise PATH and the rest would be lost.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), m_display);
        process.setProcessEnvironment(env);
    }
    process.start(program, arguments);
    // The exit status and code mean something only once the process has finished, so the wait
    // comes first. It also fails when the tool could not be started.
    return process.waitForFinished(10000) && process.exitStatus() == QProcess::NormalExit
        && process.exitCode() == 0;
}

QString PatternWindowUnderTest::programPath()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/snaprill_pattern_window");
}

PatternWindowUnderTest::PatternWindowUnderTest(
    const QRect& geometry, const QString& display, const QString& mode)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!display.isEmpty())
        env.insert(QStringLiteral("DISPLAY"), display);
    env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("qt.qpa.*=false"));
    m_process.setProcessEnvironment(env);
    QObject::connect(&m_process, &QProcess::readyReadStandardOutput, &m_process, [this] { read(); });
    m_process.start(programPath(),
        { QString::number(geometry.x()), QString::number(geometry.y()), QString::number(geometry.width()),
            QString::number(geometry.height()), mode });
}

PatternWindowUnderTest::~PatternWindowUnderTest()
{
    // Ended here, while the buffers that read() fills still exist: members go in reverse order,
    // m_process last.
    m_process.kill();
    m_process.waitForFinished(5000);
}

void PatternWindowUnderTest::read()
{
    m_pending += m_process.readAllStandardOutput();
    qsizetype end;
    while ((end = m_pending.indexOf('\n')) >= 0) {
        const QString line = QString::fromUtf8(m_pending.left(end));
        // Output arrives in arbitrary pieces. From "ready 20 20 1240 760\npre" the area is set and
        // "pre" stays pending until the rest of its line comes.
        m_pending.remove(0, end + 1);
        const QStringList parts = line.split(QLatin1Char(' '));
        if (parts.size() == 5 && parts[0] == QLatin1String("ready"))
            m_area = QRect(parts[1].toInt(), parts[2].toInt(), parts[3].toInt(), parts[4].toInt());
        else
            m_events.append(line);
    }
}

std::optional<QRect> PatternWindowUnderTest::waitUntilShown(int timeoutMs)
{
    const bool settled = QTest::qWaitFor(
        [&] {
            read();
            // A process that has ended can no longer report an area, so the wait stops early
            // instead of using up the timeout.
            return m_area.has_value() || m_process.state() == QProcess::NotRunning;
        },
        timeoutMs);
    if (!settled || !m_area) {
        // Says why, for the failure's log: a window that never came up leaves nothing else behind.
        std::fprintf(stderr, "the pattern window is %s after %d ms (exit code %d); it said:\n%s\n",
            m_process.state() == QProcess::NotRunning ? "gone" : "still waiting", timeoutMs,
            m_process.exitCode(), m_process.readAllStandardError().constData());
    }
    return settled ? m_area : std::nullopt;
}

QStringList PatternWindowUnderTest::takeEvents()
{
    read();
    return std::exchange(m_events, {});
}

bool PatternWindowUnderTest::waitForEvent(const QString& prefix, int timeoutMs)
{
    return QTest::qWaitFor(
        [&] {
            read();
            // Matching events stay queued, so an older one satisfies the wait at once; call
            // takeEvents() beforehand to wait for a new one.
            for (const QString& event : m_events) {
                if (event.startsWith(prefix))
                    return true;
            }
            return false;
        },
        timeoutMs);
}
