#include "StashwellProcessFixture.h"

#include "Platform/TypedSettings.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

QString StashwellUnderTest::programPath()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/stashwell");
}

std::optional<QString> StashwellUnderTest::missingProgram()
{
    if (!QFileInfo(programPath()).isExecutable())
        return QStringLiteral("stashwell is not built");
    return std::nullopt;
}

StashwellUnderTest::StashwellUnderTest(const QString& root, QProcessEnvironment display)
    : m_display(std::move(display))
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

StashwellUnderTest::~StashwellUnderTest()
{
    if (isRunning()) {
        m_process.terminate();
        if (!m_process.waitForFinished(10000))
            m_process.kill();
        m_process.waitForFinished(5000);
    }
}

QString StashwellUnderTest::historyPath() const
{
    return m_data + QStringLiteral("/Stashwell/history.json");
}

void StashwellUnderTest::writeSettings() const
{
    Platform::TypedSettings settings(QString::fromLatin1(kDBusName), m_config + QStringLiteral("/larkwen"));
    settings.setValue(QStringLiteral("welcomeComplete"), true);
    settings.setValue(QStringLiteral("captureEnabled"), true);
    // Not registered for the test user's login.
    settings.setValue(QStringLiteral("loginExplicitChoice"), false);
    settings.sync();
}

QProcessEnvironment StashwellUnderTest::environment() const
{
    QProcessEnvironment env = m_display;
    env.insert(QStringLiteral("HOME"), m_home);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_config);
    env.insert(QStringLiteral("XDG_DATA_HOME"), m_data);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime);
    env.insert(
        QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("qt.qpa.*=false;dev.larkwen.stashwell.*=true"));
    env.insert(QStringLiteral("QT_MESSAGE_PATTERN"),
        QStringLiteral("%{if-category}%{category}: %{endif}%{message}"));
    return env;
}

bool StashwellUnderTest::launch(const QStringList& arguments)
{
    m_process.setProcessEnvironment(environment());
    m_process.start(programPath(), arguments);
    return m_process.waitForStarted(10000);
}

std::optional<QString> StashwellUnderTest::start(const QStringList& arguments)
{
    if (!launch(arguments))
        return QStringLiteral("stashwell did not start: %1").arg(m_process.errorString());
    if (arguments.contains(QStringLiteral("--demo")))
        return std::nullopt;
    if (!QDBusConnection::sessionBus().isConnected())
        return QStringLiteral("no session bus");
    const bool named = QTest::qWaitFor([&] { return !isRunning() || ownsBusName(); }, 30000);
    if (!isRunning())
        return QStringLiteral("stashwell ended at start (status %1):\n%2")
            .arg(m_process.exitCode())
            .arg(log());
    if (!named)
        return QStringLiteral("stashwell never took the name %1:\n%2").arg(QLatin1String(kDBusName), log());
    return std::nullopt;
}

bool StashwellUnderTest::ownsBusName() const
{
    auto* bus = QDBusConnection::sessionBus().interface();
    if (!bus || !isRunning())
        return false;
    const auto owner = bus->servicePid(QLatin1String(kDBusName));
    return owner.isValid() && qint64(owner.value()) == pid();
}

std::unique_ptr<QProcess> StashwellUnderTest::startAnotherCopy() const
{
    auto copy = std::make_unique<QProcess>();
    copy->setProcessEnvironment(environment());
    copy->setProcessChannelMode(QProcess::MergedChannels);
    copy->start(programPath(), {});
    return copy;
}

std::optional<QString> StashwellUnderTest::terminate()
{
    if (!isRunning())
        return QStringLiteral("stashwell was no longer running:\n%1").arg(log());
    m_process.terminate();
    if (!m_process.waitForFinished(15000))
        return QStringLiteral("stashwell did not end within 15 s of SIGTERM");
    readLog();
    if (m_process.exitStatus() != QProcess::NormalExit)
        return QStringLiteral("stashwell crashed on SIGTERM:\n%1").arg(log());
    if (m_process.exitCode() != 0)
        return QStringLiteral("stashwell ended with status %1:\n%2").arg(m_process.exitCode()).arg(log());
    return std::nullopt;
}

void StashwellUnderTest::readLog()
{
    m_pending.append(m_process.readAllStandardError());
    for (qsizetype end = m_pending.indexOf('\n'); end >= 0; end = m_pending.indexOf('\n')) {
        m_lines.append(QString::fromUtf8(m_pending.left(end)));
        m_pending.remove(0, end + 1);
    }
}

QString StashwellUnderTest::log()
{
    readLog();
    return m_lines.join(QLatin1Char('\n'));
}

int StashwellUnderTest::lineCount()
{
    readLog();
    return int(m_lines.size());
}

bool StashwellUnderTest::waitForLine(const QString& needle, int from, int timeoutMs)
{
    return QTest::qWaitFor(
        [&] {
            readLog();
            for (qsizetype i = from; i < m_lines.size(); ++i) {
                if (m_lines[i].contains(needle))
                    return true;
            }
            return false;
        },
        timeoutMs);
}

std::optional<std::vector<ClipRecord>> StashwellUnderTest::history() const
{
    QFile file(historyPath());
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    if (!document.isObject())
        return std::nullopt;
    std::vector<ClipRecord> records;
    for (const QJsonValue& value : document.object().value(QStringLiteral("records")).toArray()) {
        auto record = ClipRecord::fromJson(value.toObject());
        if (!record)
            return std::nullopt;
        records.push_back(*record);
    }
    return records;
}

QStringList StashwellUnderTest::previews() const
{
    QStringList texts;
    if (const auto records = history())
        for (const ClipRecord& record : *records)
            texts.append(record.preview);
    return texts;
}
