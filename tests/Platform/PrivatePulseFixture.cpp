/*
 * Runs pulseaudio as a child process on a socket in a temporary folder and points PULSE_SERVER at
 * it while a test runs. The constructor's flag chooses between a server for this fixture alone and
 * one that is started on first use and kept until the process exits. SetUp finds or starts the
 * server before it changes the variable; TearDown cleans up through pactl while the variable still
 * leads there, and only then restores it.
 */
#include "PrivatePulseFixture.h"

#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <cstdlib>

namespace {

// Starts a server listening at `socket`, its state under `dir`; answers what went wrong.
std::optional<QString> startServer(QProcess& server, const QString& dir, const QString& socket)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PULSE_RUNTIME_PATH"), dir + QStringLiteral("/run"));
    env.insert(QStringLiteral("PULSE_STATE_PATH"), dir + QStringLiteral("/state"));
    // Only the child's copy of the environment loses this; the test process keeps its own value.
    env.remove(QStringLiteral("PULSE_SERVER"));
    // Off the session bus: the shared server holds the sound server's bus name there.
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    env.remove(QStringLiteral("DISPLAY"));
    server.setProcessEnvironment(env);
    // "-n" skips the default startup script, so only the two modules named here are loaded.
    // Staying in the foreground keeps the server a direct child that terminate() can reach, and
    // the idle time of -1 keeps it alive between clients.
    server.start(QStringLiteral("pulseaudio"),
        { QStringLiteral("-n"), QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"),
            QStringLiteral("--use-pid-file=no"), QStringLiteral("--disable-shm=yes"),
            QStringLiteral("--load=module-native-protocol-unix auth-anonymous=1 socket=") + socket,
            QStringLiteral("--load=module-null-sink sink_name=quiet") });
    if (!server.waitForStarted(5000))
        return QStringLiteral("pulseaudio did not start");
    // A started process is not yet listening, so this waits for the socket to appear. On a timeout
    // even an empty error output counts as failure, since callers test whether there is a value.
    if (!TestSupport::waitUntil([&] { return QFile::exists(socket); }, std::chrono::seconds(15)))
        return QString::fromUtf8(server.readAllStandardError());
    return std::nullopt;
}

// The server kept for the process.
struct KeptServer {
    QTemporaryDir dir { QStringLiteral("/tmp/tovren-pa-XXXXXX") };
    QProcess server;
    QString socket;
    // Kept so that each later test reports the same reason instead of trying to start the server
    // again.
    std::optional<QString> failure;
};

// Left to the end of the process, which ends the server and removes its folder.
KeptServer* kept = nullptr;

KeptServer& keptServer()
{
    if (!kept) {
        kept = new KeptServer;
        kept->socket = kept->dir.filePath(QStringLiteral("native"));
        kept->failure = kept->dir.isValid() ? startServer(kept->server, kept->dir.path(), kept->socket)
                                            : std::optional(QStringLiteral("no folder for the server"));
        // The object is never deleted, so the destructors of its folder and process do not run;
        // this handler does their work. The lambda captures nothing because atexit takes a plain
        // function pointer.
        std::atexit([] {
            // Its folder once the server has let go of it.
            kept->server.terminate();
            kept->server.waitForFinished(5000);
            QDir(kept->dir.path()).removeRecursively();
        });
    }
    return *kept;
}

} // namespace

PrivatePulseFixture::PrivatePulseFixture(bool keptForTheProcess)
    : m_kept(keptForTheProcess)
{
}

void PrivatePulseFixture::SetUp()
{
    TOVREN_REQUIRE(TestSupport::missingProgram(QStringLiteral("pulseaudio")));
    TOVREN_REQUIRE(TestSupport::missingProgram(QStringLiteral("pacat")));
    QString socket;
    if (m_kept) {
        const KeptServer& shared = keptServer();
        ASSERT_FALSE(shared.failure) << shared.failure->toStdString();
        // "failure" only covers the start, so a server that died during an earlier test has to be
        // caught here.
        ASSERT_EQ(shared.server.state(), QProcess::Running) << "the kept sound server ended";
        socket = shared.socket;
    } else {
        ASSERT_TRUE(m_serverDir.isValid());
        socket = m_serverDir.filePath(QStringLiteral("native"));
        const auto failure = startServer(m_server, m_serverDir.path(), socket);
        ASSERT_FALSE(failure) << failure->toStdString();
    }
    m_previousServer = qgetenv("PULSE_SERVER");
    qputenv("PULSE_SERVER", "unix:" + QFile::encodeName(socket));
}

void PrivatePulseFixture::TearDown()
{
    // What this test added to a kept server goes, the newest first; modules the test unloaded
    // itself are simply not there any more.
    if (m_kept) {
        // Newest first because later modules build on earlier ones: the "mic" source reads from
        // the monitor of "micfeed". Results are ignored, as unloading a module that is already
        // gone fails.
        for (auto module = m_modules.crbegin(); module != m_modules.crend(); ++module)
            pactl({ QStringLiteral("unload-module"), *module });
        pactl({ QStringLiteral("set-default-sink"), QStringLiteral("quiet") });
    }
    if (m_previousServer.isEmpty())
        qunsetenv("PULSE_SERVER");
    else
        qputenv("PULSE_SERVER", m_previousServer);
    // With a kept server m_server was never started, so this stops only a server of the fixture's
    // own.
    if (m_server.state() != QProcess::NotRunning) {
        m_server.terminate();
        if (!m_server.waitForFinished(5000))
            m_server.kill();
    }
}

std::optional<QString> PrivatePulseFixture::pactl(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral("pactl"), arguments);
    // Also false when pactl could not be started or is still running after ten seconds.
    if (!process.waitForFinished(10000) || process.exitCode() != 0)
        return std::nullopt;
    // load-module prints the module's index and a newline; trimmed, it can go straight back to
    // unload-module.
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

std::optional<QString> PrivatePulseFixture::addMicrophone()
{
    const auto feed = pactl({ QStringLiteral("load-module"), QStringLiteral("module-null-sink"),
        QStringLiteral("sink_name=micfeed") });
    if (!feed)
        return std::nullopt;
    // Recorded before the next step, so the sink is still unloaded if the microphone cannot be
    // made.
    m_modules.append(*feed);
    auto module = pactl({ QStringLiteral("load-module"), QStringLiteral("module-remap-source"),
        QStringLiteral("master=micfeed.monitor"), QStringLiteral("source_name=mic") });
    if (module)
        m_modules.append(*module);
    // There are two sinks now, so "quiet" is named as the default again; ordinary playback then
    // stays out of the microphone.
    if (!module || !pactl({ QStringLiteral("set-default-source"), QStringLiteral("mic") })
        || !pactl({ QStringLiteral("set-default-sink"), QStringLiteral("quiet") }))
        return std::nullopt;
    // This is the source's module, not the sink's: unloading it takes "mic" away and leaves
    // "micfeed" in place.
    return module;
}
