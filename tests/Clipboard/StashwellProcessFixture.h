#pragma once

#include "StashwellCore/ClipRecord.h"
#include "support/PrivateDisplay.h"

#include <QImage>
#include <QList>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

// A display the test drives: the shared test desktop (with its compositing manager) or a private
// one without any. Programs started with `environment()` show there; `xdotool` drives it.
class TestDesktop {
public:
    static std::unique_ptr<TestDesktop> shared();
    static std::unique_ptr<TestDesktop> withoutCompositor();

    std::optional<QString> missing() const { return m_missing; }
    QString name() const { return m_name; }
    bool compositing() const { return m_compositing; }
    QProcessEnvironment environment() const;
    QImage grab() const;
    // Runs xdotool on this display; answers its output, or nothing when it failed.
    std::optional<QString> xdotool(const QStringList& arguments) const;
    // The name of the window that has the keyboard focus.
    QString activeWindowName() const;
    // The frame of the visible window named exactly `title`, if there is one.
    std::optional<QRect> windowFrame(const QString& title) const;
    // Runs `work` with this display as the process's own DISPLAY, for objects that take theirs
    // from it when made.
    template <typename Work> auto onThisDisplay(Work&& work) const
    {
        const QByteArray before = qgetenv("DISPLAY");
        qputenv("DISPLAY", m_name.toLatin1());
        struct Restore {
            QByteArray value;
            ~Restore() { qputenv("DISPLAY", value); }
        } restore { before };
        return work();
    }

private:
    std::optional<QString> m_missing;
    QString m_name;
    bool m_compositing = true;
    std::unique_ptr<TestSupport::PrivateDisplay> m_private;
};

// The clipboard program run as its user would run it, with a home, settings, data and runtime
// folder of its own under one root, on a test display and the test desktop's session bus.
class StashwellUnderTest {
public:
    static constexpr const char* kDBusName = "dev.larkwen.stashwell";

    static QString programPath();
    static std::optional<QString> missingProgram();

    StashwellUnderTest(const QString& root, const TestDesktop& desktop);
    ~StashwellUnderTest();

    QString historyPath() const;
    // The settings of a user who has been through the welcome and switched capture on.
    void writeSettings() const;

    // Starts the program and waits until it holds its name on the session bus.
    std::optional<QString> start(const QStringList& arguments = {});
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

    const TestDesktop& m_desktop;
    QString m_home;
    QString m_config;
    QString m_data;
    QString m_runtime;
    QProcess m_process;
    QByteArray m_pending;
    QStringList m_lines;
};
