#pragma once

#include <QList>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

// One stderr line of a program, with the moment it was written on the monotonic clock (ms).
struct LogLine {
    qint64 atMs = 0;
    QString text;
};

// What a process holds in memory, in kB, as the kernel counts it (/proc/PID/smaps_rollup):
// resident, proportional (shared pages divided among their users), anonymous, and private (pages
// no other process shares).
struct ProcessMemory {
    qint64 rss = 0;
    qint64 pss = 0;
    qint64 anonymous = 0;
    qint64 privateMemory = 0;

    static std::optional<ProcessMemory> of(qint64 pid);
};

// A family program built beside the test programs, run as its user would run it: with a home,
// settings, data and runtime folder of its own under one root, on the test desktop's session bus,
// single by its well-known name there. It needs nothing of the test framework, so that the
// benchmarks can drive it too.
class ProgramUnderTest {
public:
    // `program`: the executable's name beside the test programs; `busName`: the name it takes on
    // the session bus.
    ProgramUnderTest(QString program, QString busName, const QString& root);
    virtual ~ProgramUnderTest();
    ProgramUnderTest(const ProgramUnderTest&) = delete;
    ProgramUnderTest& operator=(const ProgramUnderTest&) = delete;

    static QString programPath(const QString& program);
    // "<program> is not built" until the program is built beside the test programs.
    static std::optional<QString> missingProgram(const QString& program);
    // The monotonic clock the log stamps use, in ms.
    static qint64 nowMs();

    QString configHome() const { return m_config; }
    QString dataHome() const { return m_data; }

    // Runs the program with `value` for the environment variable `name`, whatever its fixture
    // would give it (DISPLAY, QT_LOGGING_RULES, ...).
    void overrideEnvironment(const QString& name, const QString& value) { m_overrides.insert(name, value); }
    // Runs the program at the log level its users get, each line naming its level ("debug",
    // "info", "warning", ...) before its category.
    void useDefaultLogLevelOnly();

    // Starts the program and returns at once.
    bool launch(const QStringList& arguments = {});
    // Starts the program and waits until it holds its name on the session bus.
    std::optional<QString> start(const QStringList& arguments = {});
    bool isRunning() const { return m_process.state() != QProcess::NotRunning; }
    qint64 pid() const { return m_process.processId(); }
    std::optional<ProcessMemory> memory() const { return ProcessMemory::of(pid()); }
    // Waits until the program's anonymous memory has held still for `quietMs` (a model being
    // loaded in the background grows it); answers the figures then.
    std::optional<ProcessMemory> settledMemory(int quietMs, int timeoutMs);
    // Whether this copy holds the program's name on the session bus.
    bool ownsBusName() const;
    // Another copy with the same folders, started and left to the caller.
    std::unique_ptr<QProcess> startAnotherCopy() const;
    // SIGTERM, then waits for the exit; answers what was wrong with it, if anything.
    std::optional<QString> terminate();

    // Everything the program wrote to stderr so far.
    const QList<LogLine>& lines();
    QString log();
    int lineCount() { return int(lines().size()); }
    // The first line from `from` on that contains `needle`, waiting up to `timeoutMs`.
    std::optional<LogLine> waitForLine(const QString& needle, int from, int timeoutMs);

protected:
    // The environment the program runs in: this process's, with the program's own folders.
    virtual QProcessEnvironment environment() const;
    // A line as it arrived (stamped with its arrival); a program with stamped lines refines it.
    virtual LogLine read(LogLine line) const { return line; }

private:
    void readLog();

    QString m_program;
    QString m_busName;
    QString m_home;
    QString m_config;
    QString m_data;
    QString m_runtime;
    QProcess m_process;
    QByteArray m_pending;
    QList<LogLine> m_lines;
    QProcessEnvironment m_overrides;
};
