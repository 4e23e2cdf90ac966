/*
 * Gives tests their waiting helpers, paths and checks for the outside components they need.
 * waitForSignals() is built on waitUntil(), which runs the event loop while it waits. Each
 * missing...() check asks the real component and returns a reason to skip, or nothing. The display
 * and bus checks rely on the application object, so it has to exist first.
 */
#include "TestSupport.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>

namespace TestSupport {

bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout)
{
    // The condition is called again and again, so it should be quick and bear repetition.
    return QTest::qWaitFor(condition, static_cast<int>(timeout.count()));
}

bool waitForSignals(QSignalSpy& spy, int count, std::chrono::milliseconds timeout)
{
    // Signals the spy recorded before this call count too: with one already seen, a count of 2
    // waits for one more.
    return waitUntil([&] { return spy.count() >= count; }, timeout);
}

void drainEvents()
{
    // More than one pass, so that calls posted by the first ones get their turn too.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// A failure is only recorded here, since a fatal assertion cannot return from a constructor.
TempDir::TempDir() { EXPECT_TRUE(m_dir.isValid()); }

QString fixturePath(const QString& name)
{
    QString root = qEnvironmentVariable("TOVREN_TEST_FIXTURES");
    // An empty variable counts as unset and falls back to the source folder fixed at build time.
    if (root.isEmpty())
        root = QStringLiteral(TOVREN_SOURCE_DIR "/tests/fixtures");
    return root + QLatin1Char('/') + name;
}

std::optional<QString> missingDisplay()
{
    // Asks which platform Qt really loaded, so an offscreen run is reported even when DISPLAY is
    // set.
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
    // pactl fails when it reaches no server. The exit code means something only once the process
    // has finished, so the wait comes first.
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

QString siblingProgram(const QString& name)
{
    return QCoreApplication::applicationDirPath() + QLatin1Char('/') + name;
}

long long monotonicNanoseconds()
{
    // On Linux the steady clock is shared by all processes.
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace TestSupport
