#include "PrivatePulseFixture.h"

#include <QFile>
#include <QProcessEnvironment>

void PrivatePulseFixture::SetUp()
{
    TOVREN_REQUIRE(TestSupport::missingProgram(QStringLiteral("pulseaudio")));
    TOVREN_REQUIRE(TestSupport::missingProgram(QStringLiteral("pacat")));
    ASSERT_TRUE(m_serverDir.isValid());
    const QString socket = m_serverDir.filePath(QStringLiteral("native"));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PULSE_RUNTIME_PATH"), m_serverDir.filePath(QStringLiteral("run")));
    env.insert(QStringLiteral("PULSE_STATE_PATH"), m_serverDir.filePath(QStringLiteral("state")));
    env.remove(QStringLiteral("PULSE_SERVER"));
    // Off the session bus: the shared server holds the sound server's bus name there.
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    env.remove(QStringLiteral("DISPLAY"));
    m_server.setProcessEnvironment(env);
    m_server.start(QStringLiteral("pulseaudio"),
        { QStringLiteral("-n"), QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"),
            QStringLiteral("--use-pid-file=no"), QStringLiteral("--disable-shm=yes"),
            QStringLiteral("--load=module-native-protocol-unix auth-anonymous=1 socket=") + socket,
            QStringLiteral("--load=module-null-sink sink_name=quiet") });
    ASSERT_TRUE(m_server.waitForStarted(5000));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return QFile::exists(socket); }, std::chrono::seconds(15)))
        << m_server.readAllStandardError().toStdString();
    m_previousServer = qgetenv("PULSE_SERVER");
    qputenv("PULSE_SERVER", "unix:" + QFile::encodeName(socket));
}

void PrivatePulseFixture::TearDown()
{
    if (m_previousServer.isEmpty())
        qunsetenv("PULSE_SERVER");
    else
        qputenv("PULSE_SERVER", m_previousServer);
    if (m_server.state() != QProcess::NotRunning) {
        m_server.terminate();
        if (!m_server.waitForFinished(5000))
            m_server.kill();
    }
}
