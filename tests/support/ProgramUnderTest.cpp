/*
 * Runs a built program as a child process in folders of its own, follows its stderr and measures
 * its memory. A launch puts together environment() and the overrides, and start() then waits until
 * the child itself owns its bus name. Stderr passes through readLog(), which cuts it into stamped
 * lines in m_lines; log() and waitForLine() read from there. The waits in start(), settledMemory()
 * and waitForLine() run the event loop, while terminate() blocks. Methods that can fail return the
 * reason as text, or nothing when all went well.
 */
#include "ProgramUnderTest.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <cstdlib>

std::optional<ProcessMemory> ProcessMemory::of(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/smaps_rollup").arg(pid));
    // QProcess gives pid 0 when nothing runs, which ends here as no figures.
    if (pid <= 0 || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    ProcessMemory memory;
    const auto field = [](const QByteArray& line, const char* name) -> std::optional<qint64> {
        if (!line.startsWith(name))
            return std::nullopt;
        // "Rss:    1234 kB" loses its name, is trimmed to "1234 kB" and gives 1234.
        return line.mid(qsizetype(qstrlen(name))).trimmed().split(' ').value(0).toLongLong();
    };
    for (const QByteArray& line : file.readAll().split('\n')) {
        // A line with another name leaves the figure as it was. The colon is part of the name, so
        // "Pss:" does not match a longer one such as "Pss_Anon:".
        memory.rss = field(line, "Rss:").value_or(memory.rss);
        memory.pss = field(line, "Pss:").value_or(memory.pss);
        memory.anonymous = field(line, "Anonymous:").value_or(memory.anonymous);
        // Private memory comes in two lines, so it is added up: 40 clean and 200 dirty give 240.
        memory.privateMemory
            += field(line, "Private_Clean:").value_or(0) + field(line, "Private_Dirty:").value_or(0);
    }
    return memory;
}

ProgramUnderTest::ProgramUnderTest(QString program, QString busName, const QString& root)
    : m_program(std::move(program))
    , m_busName(std::move(busName))
    , m_home(root + QStringLiteral("/home"))
    , m_config(root + QStringLiteral("/config"))
    , m_data(root + QStringLiteral("/data"))
    , m_runtime(root + QStringLiteral("/run"))
{
    for (const QString& folder : { m_home, m_config, m_data, m_runtime })
        QDir().mkpath(folder);
    // A runtime folder has to belong to its user alone (mode 0700); programs may refuse one that
    // is open to others.
    QFile::setPermissions(
        m_runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // Collects output whenever the event loop runs, which keeps the arrival stamps close to the
    // time of writing.
    QObject::connect(&m_process, &QProcess::readyReadStandardError, &m_process, [this] { readLog(); });
}

ProgramUnderTest::~ProgramUnderTest()
{
    // Gives the program 10 seconds to end by itself before killing it. The last wait lets QProcess
    // see the end before it is destroyed.
    if (isRunning()) {
        m_process.terminate();
        if (!m_process.waitForFinished(10000))
            m_process.kill();
        m_process.waitForFinished(5000);
    }
}

QString ProgramUnderTest::programPath(const QString& program)
{
    return QCoreApplication::applicationDirPath() + QLatin1Char('/') + program;
}

std::optional<QString> ProgramUnderTest::missingProgram(const QString& program)
{
    if (!QFileInfo(programPath(program)).isExecutable())
        return QStringLiteral("%1 is not built").arg(program);
    return std::nullopt;
}

qint64 ProgramUnderTest::nowMs()
{
    // The deadline of a timer that expires now is the current time on its clock.
    return QDeadlineTimer::current(Qt::PreciseTimer).deadline();
}

QProcessEnvironment ProgramUnderTest::environment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), m_home);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_config);
    env.insert(QStringLiteral("XDG_DATA_HOME"), m_data);
    // The sound server's socket lives in the desktop's runtime folder, which the program no
    // longer sees once it has one of its own.
    const QString desktopRuntime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    // A PULSE_SERVER that is already set wins. Otherwise the socket is looked up in this process's
    // own runtime folder, before the variable is replaced below.
    if (!env.contains(QStringLiteral("PULSE_SERVER")) && !desktopRuntime.isEmpty()
        && QFileInfo::exists(desktopRuntime + QStringLiteral("/pulse/native")))
        env.insert(QStringLiteral("PULSE_SERVER"),
            QStringLiteral("unix:") + desktopRuntime + QStringLiteral("/pulse/native"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime);
    return env;
}

void ProgramUnderTest::useDefaultLogLevelOnly()
{
    // Both go in as overrides, so they replace inherited values and count from the next launch on.
    // A warning in category "a.b" reads "warning a.b: text"; the default category is left out.
    overrideEnvironment(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("qt.qpa.*=false"));
    overrideEnvironment(QStringLiteral("QT_MESSAGE_PATTERN"),
        QStringLiteral("%{type} %{if-category}%{category}: %{endif}%{message}"));
}

bool ProgramUnderTest::launch(const QStringList& arguments)
{
    QProcessEnvironment env = environment();
    // Inserted last, so an override also wins over the folders set by environment().
    for (const QString& name : m_overrides.keys())
        env.insert(name, m_overrides.value(name));
    m_process.setProcessEnvironment(env);
    m_process.start(programPath(m_program), arguments);
    return m_process.waitForStarted(10000);
}

std::optional<QString> ProgramUnderTest::start(const QStringList& arguments)
{
    if (!launch(arguments))
        return QStringLiteral("%1 did not start: %2").arg(m_program, m_process.errorString());
    if (!QDBusConnection::sessionBus().isConnected())
        return QStringLiteral("no session bus");
    // An early exit ends the wait too, so a program that fails at start is reported at once with
    // its status and log instead of after 30 seconds.
    const bool named = QTest::qWaitFor([&] { return !isRunning() || ownsBusName(); }, 30000);
    if (!isRunning())
        return QStringLiteral("%1 ended at start (status %2):\n%3")
            .arg(m_program)
            .arg(m_process.exitCode())
            .arg(log());
    if (!named)
        return QStringLiteral("%1 never took the name %2 on the session bus:\n%3")
            .arg(m_program, m_busName, log());
    return std::nullopt;
}

bool ProgramUnderTest::ownsBusName() const
{
    auto* bus = QDBusConnection::sessionBus().interface();
    if (!bus || !isRunning())
        return false;
    const auto owner = bus->servicePid(m_busName);
    // The owner's pid is compared because another copy may hold the same name.
    return owner.isValid() && qint64(owner.value()) == pid();
}

std::unique_ptr<QProcess> ProgramUnderTest::startAnotherCopy() const
{
    auto copy = std::make_unique<QProcess>();
    copy->setProcessEnvironment(environment());
    // Stdout and stderr share one channel, so the caller reads both from standard output.
    copy->setProcessChannelMode(QProcess::MergedChannels);
    copy->start(programPath(m_program), {});
    return copy;
}

// A program that dies from the signal itself counts as crashed, so it has to handle SIGTERM and
// exit with status 0 to pass. After a timeout it is left running.
std::optional<QString> ProgramUnderTest::terminate()
{
    if (!isRunning())
        return QStringLiteral("%1 was no longer running:\n%2").arg(m_program, log());
    m_process.terminate();
    if (!m_process.waitForFinished(15000))
        return QStringLiteral("%1 did not end within 15 s of SIGTERM").arg(m_program);
    readLog();
    if (m_process.exitStatus() != QProcess::NormalExit)
        return QStringLiteral("%1 crashed on SIGTERM:\n%2").arg(m_program, log());
    if (m_process.exitCode() != 0)
        return QStringLiteral("%1 ended with status %2:\n%3")
            .arg(m_program)
            .arg(m_process.exitCode())
            .arg(log());
    return std::nullopt;
}

std::optional<ProcessMemory> ProgramUnderTest::settledMemory(int quietMs, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    auto last = memory();
    QDeadlineTimer quiet(quietMs);
    while (last && isRunning() && !deadline.hasExpired()) {
        QTest::qWait(100);
        const auto now = memory();
        if (!now)
            return std::nullopt;
        // Each sample is compared with the one about 100 ms before. A change of more than 256 kB,
        // up or down, starts the quiet period again; smaller ones count as still.
        if (std::abs(now->anonymous - last->anonymous) > 256)
            quiet.setRemainingTime(quietMs);
        last = now;
        if (quiet.hasExpired())
            return last;
    }
    // Reached when the time ran out, the program ended or its memory could not be read at first.
    return std::nullopt;
}

void ProgramUnderTest::readLog()
{
    // Bytes after the last newline stay in m_pending for the next call: "one\ntw" adds the line
    // "one" and keeps "tw". Decoding whole lines only also keeps a multi-byte character from being
    // cut in two.
    m_pending.append(m_process.readAllStandardError());
    for (qsizetype end = m_pending.indexOf('\n'); end >= 0; end = m_pending.indexOf('\n')) {
        m_lines.append(read(LogLine { nowMs(), QString::fromUtf8(m_pending.left(end)) }));
        m_pending.remove(0, end + 1);
    }
}

const QList<LogLine>& ProgramUnderTest::lines()
{
    readLog();
    return m_lines;
}

QString ProgramUnderTest::log()
{
    QStringList texts;
    for (const LogLine& line : lines())
        texts.append(line.text);
    return texts.join(QLatin1Char('\n'));
}

std::optional<LogLine> ProgramUnderTest::waitForLine(const QString& needle, int from, int timeoutMs)
{
    std::optional<LogLine> found;
    // The answer is in `found`.
    (void)QTest::qWaitFor(
        [&] {
            // Each check starts again at `from`, an index into lines() that must not be negative.
            // Passing an earlier lineCount() skips everything up to then.
            const QList<LogLine>& all = lines();
            for (qsizetype i = from; i < all.size(); ++i) {
                if (all[i].text.contains(needle)) {
                    found = all[i];
                    return true;
                }
            }
            // Asked only after the lines were searched, so the last words of a program that has
            // ended are still found.
            return !isRunning();
        },
        timeoutMs);
    return found;
}
