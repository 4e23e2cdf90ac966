#pragma once

#include "StashwellCore/ClipRecord.h"
#include "tests/support/ProgramUnderTest.h"

#include <QPoint>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

// The clipboard program run as its user would run it, with a home, settings, data and runtime
// folder of its own under one root, on a test display and the test desktop's session bus.
class StashwellUnderTest : public ProgramUnderTest {
public:
    static constexpr const char* kDBusName = "dev.larkwen.stashwell";

    static std::optional<QString> missingProgram(const QString& program = QStringLiteral("stashwell"));

    // `display` is the environment of the display it shows on; `program` the executable beside
    // the tests (the program itself, or a test build of it).
    StashwellUnderTest(const QString& root, QProcessEnvironment display,
        const QString& program = QStringLiteral("stashwell"));

    // Starts it and waits until it has started: it takes its bus name first and its shortcuts and
    // the clipboard in later turns, so a key pressed at the bus name alone can reach the window below.
    std::optional<QString> start(const QStringList& arguments = {});

    QString historyPath() const;
    // The settings of a user who has been through the welcome and switched capture on.
    void writeSettings() const;

    // The history as the program wrote it, newest first; nothing when it is missing or damaged.
    std::optional<std::vector<ClipRecord>> history() const;
    // The previews of the history's records, newest first (empty when there is none).
    QStringList previews() const;
    // With the held chooser shown (its line written at or after line `from`), moves the pointer
    // down the chooser from its top through `moveTo` until a row is selected; answers where the
    // pointer was when it was, and leaves it there.
    std::optional<QPoint> pointAtFirstHeldRow(int from, const std::function<bool(QPoint)>& moveTo);

protected:
    QProcessEnvironment environment() const override;

private:
    QProcessEnvironment m_display;
};
