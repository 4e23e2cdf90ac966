#include "SnaprillProcessFixture.h"

#include "Platform/TypedSettings.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

QString SnaprillUnderTest::programPath()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/snaprill");
}

std::optional<QString> SnaprillUnderTest::missingProgram()
{
    if (!QFileInfo(programPath()).isExecutable())
        return QStringLiteral("snaprill is not built");
    return std::nullopt;
}

RecordingShortcut SnaprillUnderTest::shortcut()
{
    return RecordingShortcut { 21, RecordingShortcut::kCommand | RecordingShortcut::kShift,
        QStringLiteral("4") };
}

SnaprillUnderTest::SnaprillUnderTest(const QString& root, const QString& display)
    : m_display(display)
    , m_home(root + QStringLiteral("/home"))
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

SnaprillUnderTest::~SnaprillUnderTest()
{
    // Never leave a button or the shortcut held for whatever runs next on the display.
    xte(QStringLiteral("mouseup 1"));
    xdotool({ QStringLiteral("keyup"), shortcutKeys() });
    if (isRunning()) {
        m_process.terminate();
        if (!m_process.waitForFinished(10000))
            m_process.kill();
        m_process.waitForFinished(5000);
    }
}

QString SnaprillUnderTest::configFolder() const
{
    return m_config + QStringLiteral("/larkwen");
}

void SnaprillUnderTest::writeSettings(const std::optional<QString>& saveFolder) const
{
    Platform::TypedSettings settings(QStringLiteral("dev.larkwen.snaprill"), configFolder());
    settings.setValue(QStringLiteral("captureRequested"), true);
    settings.setValue(QStringLiteral("settingsIntroduced"), true);
    settings.setValue(QStringLiteral("captureShortcut"), shortcut().encoded());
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
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!m_display.isEmpty())
        env.insert(QStringLiteral("DISPLAY"), m_display);
    env.insert(QStringLiteral("HOME"), m_home);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_config);
    env.insert(QStringLiteral("XDG_DATA_HOME"), m_data);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime);
    env.insert(
        QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("qt.qpa.*=false;dev.larkwen.snaprill.*=true"));
    // Each line starts with the program's monotonic time, so that timings do not depend on when
    // this process gets round to reading the pipe.
    env.insert(QStringLiteral("QT_MESSAGE_PATTERN"),
        QStringLiteral("%{time boot} %{if-category}%{category}: %{endif}%{message}"));
    return env;
}

std::optional<QString> SnaprillUnderTest::start()
{
    m_process.setProcessEnvironment(environment());
    m_process.start(programPath(), {});
    if (!m_process.waitForStarted(10000))
        return QStringLiteral("snaprill did not start: %1").arg(m_process.errorString());
    if (!QDBusConnection::sessionBus().isConnected())
        return QStringLiteral("no session bus");
    const bool named = QTest::qWaitFor([&] { return !isRunning() || ownsBusName(); }, 30000);
    if (!isRunning())
        return QStringLiteral("snaprill ended at start (status %1):\n%2")
            .arg(m_process.exitCode())
            .arg(log());
    if (!named)
        return QStringLiteral("snaprill never took the name on the session bus:\n%1").arg(log());
    if (!waitForLine(QStringLiteral("The mouse hold is ours"), 0, 15000))
        return QStringLiteral("snaprill was never given the mouse hold:\n%1").arg(log());
    return std::nullopt;
}

bool SnaprillUnderTest::ownsBusName() const
{
    auto* bus = QDBusConnection::sessionBus().interface();
    if (!bus || !isRunning())
        return false;
    const auto owner = bus->servicePid(QLatin1String(kDBusName));
    return owner.isValid() && qint64(owner.value()) == pid();
}

std::optional<QString> SnaprillUnderTest::terminate()
{
    if (!isRunning())
        return QStringLiteral("snaprill was no longer running:\n%1").arg(log());
    m_process.terminate();
    if (!m_process.waitForFinished(15000))
        return QStringLiteral("snaprill did not end within 15 s of SIGTERM");
    readLog();
    if (m_process.exitStatus() != QProcess::NormalExit || m_process.exitCode() != 0)
        return QStringLiteral("snaprill ended badly (status %1):\n%2").arg(m_process.exitCode()).arg(log());
    return std::nullopt;
}

void SnaprillUnderTest::readLog()
{
    m_pending += m_process.readAllStandardError();
    qsizetype end;
    while ((end = m_pending.indexOf('\n')) >= 0) {
        m_lines.append(QString::fromUtf8(m_pending.left(end)));
        m_pending.remove(0, end + 1);
    }
}

QString SnaprillUnderTest::log()
{
    readLog();
    return m_lines.join(QLatin1Char('\n'));
}

int SnaprillUnderTest::lineCount()
{
    readLog();
    return int(m_lines.size());
}

std::optional<qint64> SnaprillUnderTest::lineTime(const QString& needle, int from)
{
    readLog();
    for (int i = from; i < m_lines.size(); ++i) {
        if (m_lines[i].contains(needle))
            return qint64(m_lines[i].trimmed().section(QLatin1Char(' '), 0, 0).toDouble() * 1000);
    }
    return std::nullopt;
}

bool SnaprillUnderTest::waitForLine(const QString& needle, int from, int timeoutMs)
{
    return QTest::qWaitFor(
        [&] {
            readLog();
            for (int i = from; i < m_lines.size(); ++i) {
                if (m_lines[i].contains(needle))
                    return true;
            }
            return false;
        },
        timeoutMs);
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
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), m_display);
        process.setProcessEnvironment(env);
    }
    process.start(program, arguments);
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
    m_process.kill();
    m_process.waitForFinished(5000);
}

void PatternWindowUnderTest::read()
{
    m_pending += m_process.readAllStandardOutput();
    qsizetype end;
    while ((end = m_pending.indexOf('\n')) >= 0) {
        const QString line = QString::fromUtf8(m_pending.left(end));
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
            return m_area.has_value() || m_process.state() == QProcess::NotRunning;
        },
        timeoutMs);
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
            for (const QString& event : m_events) {
                if (event.startsWith(prefix))
                    return true;
            }
            return false;
        },
        timeoutMs);
}
