#pragma once

#include <QList>
#include <QString>
#include <functional>
#include <memory>

class QObject;

namespace Platform {
class AudioFiles;
class Clock;
class PanelWindows;
class Permissions;
class SpeechEngine;
} // namespace Platform

namespace Quillvox {

// The program's built-in check of one property of its windows, started by the launch argument
// "--ui-responsiveness-check" instead of the program: while a recording streams its live values
// (level, elapsed time, live words) into the shared model, a window that does not show them must
// not redraw, and it must still redraw when something it shows really changes. It builds its
// windows over throw-away data (a folder of 30 long thoughts, a defaults suite of its own),
// drives 300 live updates with the Settings window shown, hidden and shown again, and counts the
// frames each window draws. The main thread never waits: every pause is a turn of its event loop.
//
// The real Settings window, the Thoughts panel and the receipt must stay still, the recorder must
// follow the words. A redraw is a frame the window puts on screen: what a view really costs here.
class FlowUIResponsivenessCheck {
public:
    static constexpr const char* kArgument = "--ui-responsiveness-check";
    static constexpr const char* kWideArgument = "--wide-ui-check";
    static constexpr const char* kKeepArgument = "--keep-ui-check";

    // Whether the launch arguments ask for the check; fixed at its first reading.
    static bool enabled();

    struct Series {
        int settingsFrames = 0;
        int thoughtsFrames = 0;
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
        // Frames of the Settings window, the Thoughts panel and the receipt within 200 ms of a
        // real change.
        int settingsFramesAfterChange = 0;
        int thoughtsFramesAfterChange = 0;
        int receiptFramesAfterChange = 0;
        double totalMilliseconds = 0;
    };

    struct Environment {
        Platform::Clock& clock;
        Platform::PanelWindows& panels;
        // What the Settings window reads: the permissions it lists, the speech model's card.
        Platform::Permissions& permissions;
        Platform::SpeechEngine& speech;
        Platform::AudioFiles& audioFiles;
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
