#include "TestSupport.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDeadlineTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>

namespace TestSupport {

bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout)
{
    return QTest::qWaitFor(condition, static_cast<int>(timeout.count()));
}

bool waitForSignals(QSignalSpy& spy, int count, std::chrono::milliseconds timeout)
{
    return waitUntil([&] { return spy.count() >= count; }, timeout);
}

void drainEvents()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

TempDir::TempDir()
{
    EXPECT_TRUE(m_dir.isValid());
}

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeFileBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

QString fixturePath(const QString& name)
{
    QString root = qEnvironmentVariable("TOVREN_TEST_FIXTURES");
    if (root.isEmpty())
        root = QStringLiteral(TOVREN_SOURCE_DIR "/tests/fixtures");
    return root + QLatin1Char('/') + name;
}

std::optional<QString> missingDisplay()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return QStringLiteral("needs an X server (run under scripts/test)");
    return std::nullopt;
}

std::optional<QString> missingSessionBus()
{
    if (!QDBusConnection::sessionBus().isConnected())
        return QStringLiteral("needs a D-Bus session bus (run under scripts/test)");
    return std::nullopt;
}

std::optional<QString> missingPulseAudio()
{
    if (QStandardPaths::findExecutable(QStringLiteral("pactl")).isEmpty())
        return QStringLiteral("needs pactl (pulseaudio-utils)");
    QProcess pactl;
    pactl.start(QStringLiteral("pactl"), {QStringLiteral("info")});
    if (!pactl.waitForFinished(5000) || pactl.exitCode() != 0)
        return QStringLiteral("needs a PulseAudio server (run under scripts/test)");
    return std::nullopt;
}

std::optional<QString> missingAtSpi()
{
    if (auto missing = missingSessionBus())
        return missing;
    auto* iface = QDBusConnection::sessionBus().interface();
    if (!iface || !iface->isServiceRegistered(QStringLiteral("org.a11y.Bus")))
        return QStringLiteral("needs the AT-SPI bus launcher (run under scripts/test)");
    return std::nullopt;
}

std::optional<QString> missingProgram(const QString& program)
{
    if (QStandardPaths::findExecutable(program).isEmpty())
        return QStringLiteral("needs the program %1").arg(program);
    return std::nullopt;
}

namespace {

// A line "Name:   1234 kB" of /proc/self/status, in bytes.
std::optional<qint64> statusBytes(const QByteArray& name)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return std::nullopt;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (!line.startsWith(name + ':'))
            continue;
        bool ok = false;
        const qint64 kilobytes = line.mid(name.size() + 1).trimmed().split(' ').value(0).toLongLong(&ok);
        return ok ? std::optional<qint64>(kilobytes * 1024) : std::nullopt;
    }
    return std::nullopt;
}

} // namespace

PeakMemory::PeakMemory()
{
    // Writing 5 starts the peak afresh from what the process holds now.
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly) && clear.write("5") == 1) {
        clear.close();
        m_start = statusBytes("VmHWM");
    }
}

std::optional<qint64> PeakMemory::growth() const
{
    const auto now = statusBytes("VmHWM");
    if (!m_start || !now)
        return std::nullopt;
    return *now - *m_start;
}

QString siblingProgram(const QString& name)
{
    return QCoreApplication::applicationDirPath() + QLatin1Char('/') + name;
}

long long monotonicNanoseconds()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

ClipboardSeenElsewhere readClipboardElsewhere(const QStringList& targets)
{
    ClipboardSeenElsewhere seen;
    QProcess reader;
    reader.start(siblingProgram(QStringLiteral("clip_reader_peer")), targets);
    // The owner may be this very process: its answers come from this event loop.
    if (!waitUntil([&] { return reader.state() == QProcess::NotRunning; }, std::chrono::seconds(20))
        || reader.exitStatus() != QProcess::NormalExit || reader.exitCode() != 0)
        return seen;
    seen.answered = true;
    const QList<QByteArray> lines = reader.readAllStandardOutput().split('\n');
    for (const QByteArray& name : lines.value(0).split(' ').mid(1))
        seen.targets.append(QString::fromLatin1(name));
    for (const QByteArray& line : lines.mid(1)) {
        const qsizetype split = line.indexOf('=');
        if (split > 0)
            seen.values.insert(QString::fromLatin1(line.left(split)), line.mid(split + 1));
    }
    return seen;
}

} // namespace TestSupport
