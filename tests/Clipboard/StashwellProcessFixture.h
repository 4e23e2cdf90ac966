#pragma once

#include "StashwellCore/ClipRecord.h"

#include <QImage>
#include <QList>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

// The clipboard program run as its user would run it, with a home, settings, data and runtime
// folder of its own under one root, on a test display and the test desktop's session bus. It
// needs nothing of the test framework, so that the benchmarks can drive it too.
class StashwellUnderTest {
public:
    static constexpr const char* kDBusName = "dev.larkwen.stashwell";

    static QString programPath();
    static std::optional<QString> missingProgram();

    // `display` is the environment of the display it shows on.
    StashwellUnderTest(const QString& root, QProcessEnvironment display);
    ~StashwellUnderTest();

    QString historyPath() const;
    // The settings of a user who has been through the welcome and switched capture on.
    void writeSettings() const;

    // Starts the program and waits until it holds its name on the session bus.
    std::optional<QString> start(const QStringList& arguments = {});
    // Starts the program and returns at once.
    bool launch(const QStringList& arguments = {});
    bool isRunning() const { return m_process.state() != QProcess::NotRunning; }
    qint64 pid() const { return m_process.processId(); }
    bool ownsBusName() const;
    // Another copy with the same folders, started and left to the caller.
    std::unique_ptr<QProcess> startAnotherCopy() const;
    // SIGTERM, then waits for the exit; answers what was wrong with it, if anything.
    std::optional<QString> terminate();

    QString log();
    int lineCount();
    // Waits for a line from `from` on that contains `needle`; answers whether it came.
    bool waitForLine(const QString& needle, int from, int timeoutMs);

    // The history as the program wrote it, newest first; nothing when it is missing or damaged.
    std::optional<std::vector<ClipRecord>> history() const;
    // The previews of the history's records, newest first (empty when there is none).
    QStringList previews() const;

private:
    QProcessEnvironment environment() const;
    void readLog();

    QProcessEnvironment m_display;
    QString m_home;
    QString m_config;
    QString m_data;
    QString m_runtime;
    QProcess m_process;
    QByteArray m_pending;
    QStringList m_lines;
};
