#pragma once

#include <QList>
#include <QString>
#include <functional>
#include <memory>

class QObject;

namespace Platform {
class Clock;
class PanelWindows;
} // namespace Platform

namespace Quillvox {

// The program's built-in check of one property of its panels, started by the launch argument
// "--ui-responsiveness-check" instead of the program: while a recording streams its live values
// (level, elapsed time, live words) into the shared model, a panel that does not show them must
// not redraw, and it must still redraw when something it shows really changes. It builds its
// panels over throw-away data (a folder of 30 long thoughts, a defaults suite of its own), drives
// 300 live updates with the panel shown, hidden and shown again, and counts the frames each
// panel draws. The main thread never waits: every pause is a turn of its event loop.
//
// Of the panels the check is written for, this build has the receipt (which must stay still)
// and the recorder (which must follow the words); the Settings window and the Thoughts panel
// count their views' evaluations through the two hooks below once they are part of the program,
// and the report says which panels were covered.
class FlowUIResponsivenessCheck {
public:
    static constexpr const char* kArgument = "--ui-responsiveness-check";
    static constexpr const char* kWideArgument = "--wide-ui-check";
    static constexpr const char* kKeepArgument = "--keep-ui-check";

    // Whether the launch arguments ask for the check; fixed at its first reading.
    static bool enabled();
    // The hooks of the Settings and Thoughts views: one count per evaluation while the check runs.
    static void recordSettingsBody();
    static void recordThoughtsBody();
    static int settingsBodies();
    static int thoughtsBodies();

    struct Series {
        int receiptFrames = 0;
        int recorderFrames = 0;
        double milliseconds = 0;
    };
    struct Report {
        bool passed = false;
        // What failed, for the FAIL line.
        QString failure;
        QString fixtureFolder;
        QList<Series> series;
        // Frames of the receipt within 200 ms of a real change.
        int receiptFramesAfterChange = 0;
        double totalMilliseconds = 0;
    };

    struct Environment {
        Platform::Clock& clock;
        Platform::PanelWindows& panels;
        // Where the fixture folder goes (the system's temporary folder) and where the defaults
        // suite is kept (the program's settings folder).
        QString temporaryFolder;
        QString settingsFolder;
    };

    // Starts the check; `done` gets the report once, on the main thread. The run (its data and
    // windows) lives as long as the returned object, which the caller keeps while the event
    // loop runs and drops before the clock and the panels' port go.
    static std::unique_ptr<QObject> run(Environment environment, std::function<void(const Report&)> done);
    // The lines the program prints for a report.
    static QStringList passLines(const Report& report);
    static QString failLine(const Report& report);
};

} // namespace Quillvox
