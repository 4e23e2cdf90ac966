#pragma once

#include <QObject>
#include <functional>

class SettingsStore;

namespace Quillvox {

class AppModel;
class HoldWheel;
class OverlayCoordinator;
class StatusMenu;
class ThoughtStore;

// What the dictation program's status menu does beyond recording: the pill hidden or brought
// back, the pause, opening at login, the history and the recent thoughts in the Thoughts panel,
// and whether an update may interrupt now. The wheel, the windows and the panels open the
// history through here too. Main thread only.
class StatusMenuCommands : public QObject {
public:
    struct Environment {
        AppModel& model;
        SettingsStore& settings;
        ThoughtStore& store;
        StatusMenu& menu;
        HoldWheel& wheel;
    };

    struct Actions {
        // The floating panels, made at their first use; none without an overlay host.
        std::function<OverlayCoordinator*()> overlays = [] { return nullptr; };
        // Notes the program in front, where a thought chosen in the history goes.
        std::function<void()> rememberFrontmostApplication = [] {};
    };

    StatusMenuCommands(Environment environment, Actions actions, QObject* parent = nullptr);

    void togglePill();
    void togglePaused();
    void toggleLaunchAtLogin();
    void openHistory();
    // The recent thoughts: shows the Thoughts panel in its recent mode, or minimises it.
    void showFlow();
    // Whether an update may not interrupt now: a hold or wheel, a chooser it opened, a recording
    // or a transcription is under way.
    bool isBusy() const;

private:
    Environment m_env;
    Actions m_actions;
};

} // namespace Quillvox
