#pragma once

#include <QHash>
#include <QObject>
#include <QUuid>
#include <functional>
#include <memory>

class CaptureStartupTrace;
class RecorderPresentation;
class SettingsStore;

namespace Platform {
class Clock;
class Timer;
class TypedSettings;
} // namespace Platform

namespace Quillvox {

class AppModel;
class OverlayHost;
class OverlayPanel;
struct OverlayPanels;

// Which of the dictation program's panels are on screen, how they come and go, and the
// recorder's recording layout around a dictation. Every rule is derived again from the current
// state by show(). It owns the user's choice to hide the overlays (remembered across launches),
// the pill brought back by hand, the recording frame and the fades in progress. Main thread only.
class OverlayVisibility : public QObject {
public:
    // The standard-defaults key of the user's choice to hide the overlays.
    static constexpr const char* kHiddenFromScreenKey = "hiddenFromScreen";

    // Fade and close lengths, in seconds.
    static constexpr double kFade = 0.16;
    static constexpr double kThoughtsClose = 0.24;
    static constexpr double kClosing = 0.28;
    static constexpr double kCancelClosing = 0.11;

    struct Environment {
        AppModel& model;
        SettingsStore& settings;
        Platform::TypedSettings& defaults;
        Platform::Clock& clock;
        OverlayHost& host;
        RecorderPresentation& presentation;
        const OverlayPanels& panels;
        CaptureStartupTrace* startupTrace = nullptr;
        // A dictation is on.
        std::function<bool()> recording = [] { return false; };
        // Lays the panels out again.
        std::function<void()> place = [] {};
        // Shows or hides the recall tab as it may be on screen now.
        std::function<void()> updateRecall = [] {};
        // Drops the thought bubble's flight, and any drag of a panel.
        std::function<void()> cancelFlight = [] {};
        std::function<void()> cancelDrag = [] {};
    };

    explicit OverlayVisibility(Environment environment);
    ~OverlayVisibility() override;

    // Derives and applies which panels are on screen, from the current state.
    void show();
    // Hides the overlays and remembers it across launches; the receipt still reports.
    void hideFromScreen();
    // Brings the pill back after hideFromScreen, also while the idle pill is switched off.
    void revealPill();
    // Opens or closes the Thoughts panel.
    void setThoughtsVisible(bool visible);

    bool hiddenFromScreen() const { return m_hiddenFromScreen; }
    bool explicitPillSession() const { return m_explicitPillSession; }
    // The pill has its recording frame: it is open, or still closing.
    bool recorderEnvelopeActive() const { return m_recorderEnvelopeActive; }
    // show() was asked for once: a panel that arrives later shows as the others do.
    bool showAsked() const { return m_showAsked; }

private:
    void reconcileRecorderPresentation(bool active);
    void setVisible(OverlayPanel& panel, bool visible);

    Environment m_env;
    bool m_recorderEnvelopeActive = false;
    std::unique_ptr<Platform::Timer> m_recorderCloseTask;
    bool m_explicitPillSession = false;
    bool m_hiddenFromScreen = false;
    bool m_thoughtsClosing = false;
    bool m_showAsked = false;
    QHash<OverlayPanel*, QUuid> m_visibilityGeneration;
    QHash<OverlayPanel*, std::shared_ptr<Platform::Timer>> m_visibilityTasks;
    std::unique_ptr<Platform::Timer> m_thoughtsCloseTask;
};

} // namespace Quillvox
