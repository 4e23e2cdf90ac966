#pragma once

#include "Family/RecordingShortcut.h"
#include "tests/support/ProgramUnderTest.h"

#include <QImage>
#include <QList>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QString>
#include <optional>

// The screenshot program run as its user would run it, with a home, settings and runtime folder
// of its own under one root, on the desktop named by `display` (the test desktop by default).
class SnaprillUnderTest : public ProgramUnderTest {
public:
    static constexpr const char* kDBusName = "dev.larkwen.snaprill";

    static QString programPath() { return ProgramUnderTest::programPath(QStringLiteral("snaprill")); }
    // "snaprill is not built" until the program is built beside the test programs.
    static std::optional<QString> missingProgram()
    {
        return ProgramUnderTest::missingProgram(QStringLiteral("snaprill"));
    }
    // The capture shortcut the program is given: Command-Shift-4 as stored, Ctrl+Shift+4 here.
    static RecordingShortcut shortcut();
    static QString shortcutKeys() { return QStringLiteral("ctrl+shift+4"); }

    explicit SnaprillUnderTest(const QString& root, const QString& display = QString());
    ~SnaprillUnderTest() override;

    QString configFolder() const { return configHome() + QStringLiteral("/larkwen"); }
    // Settings the program reads at start; `saveFolder` turns folder saving on.
    void writeSettings(const std::optional<QString>& saveFolder = std::nullopt) const;

    // Starts the program and waits until it holds its name on the session bus and the family
    // has handed it the mouse hold.
    std::optional<QString> start();
    // The program's monotonic time (ms) at which the first line from `from` on containing
    // `needle` was written; nothing when there is none.
    std::optional<qint64> lineTime(const QString& needle, int from);
    // Waits up to `timeoutMs` for a line from `from` on that contains `needle`.
    bool waitForLine(const QString& needle, int from, int timeoutMs = 5000)
    {
        return ProgramUnderTest::waitForLine(needle, from, timeoutMs).has_value();
    }

    // xdotool on the program's desktop (keys); answers whether it ran.
    bool xdotool(const QStringList& arguments) const;
    // xte on the program's desktop: the pointer moved through the test device, as a physical
    // mouse moves it (xdotool warps it, which no device reports).
    bool xte(const QString& command) const;

protected:
    QProcessEnvironment environment() const override;
    // Each line starts with the program's own time stamp, which becomes the line's moment.
    LogLine read(LogLine line) const override;

private:
    bool run(const QString& program, const QStringList& arguments) const;

    QString m_display;
};

// The test pattern's window, a program of its own, on the given desktop.
class PatternWindowUnderTest {
public:
    static QString programPath();
    // An empty geometry fills the screen; `mode` is "pattern", "plain", "white" or "noise".
    PatternWindowUnderTest(const QRect& geometry, const QString& display = QString(),
        const QString& mode = QStringLiteral("pattern"));
    ~PatternWindowUnderTest();

    // Waits until the window is on screen; its client area in screen coordinates.
    std::optional<QRect> waitUntilShown(int timeoutMs = 10000);
    // Every event line since the last call ("press 10 20 1", "drag 11 20", ...).
    QStringList takeEvents();
    // Waits for an event line starting with `prefix`.
    bool waitForEvent(const QString& prefix, int timeoutMs = 5000);

private:
    void read();
    QProcess m_process;
    QByteArray m_pending;
    QStringList m_events;
    std::optional<QRect> m_area;
};

// Where a picture for reviewers goes: the suite's folder of the test output, made when missing.
QString testOutputFile(const QString& name);
