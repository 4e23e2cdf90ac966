#pragma once

#include "Platform/Clock.h"
#include "Quillvox/App/OverlayPanels.h"
#include "Quillvox/Overlays/OverlayHost.h"

#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QUuid>
#include <functional>
#include <memory>
#include <optional>

class CaptureStartupTrace;
class RecorderPresentation;
class SettingsStore;

namespace Platform {
class Clock;
class SleepMonitor;
class Timer;
class TypedSettings;
} // namespace Platform

namespace Quillvox {

class AppModel;
class FlowResultModel;
class FlowStudioRecorderModel;
class HistoryPlaybackController;
class OutboxArchive;
class OutboxMotion;
class OverlayPlacement;
class OverlayRecallTab;
class OverlayVisibility;
class ThoughtBubbleFlight;
class ThoughtStore;
class ThoughtsPanelController;
struct Thought;

// The dictation program's floating panels: the recorder pill, the receipt, the Thoughts panel,
// the recall tab and the thought bubble. It makes each panel once and wires its parts together:
// which panels are on screen (`OverlayVisibility`), where they go and the user's drags of them
// (`OverlayPlacement`), the recall tab beside the pill (`OverlayRecallTab`), the bubble that flies
// from the pill (`ThoughtBubbleFlight`) and the outbox's archive (`OutboxArchive`); the views'
// actions reach the program through it. Made once, lazily, by the application coordinator; main
// thread only.
class OverlayCoordinator : public QObject {
    Q_OBJECT
public:
    // The standard-defaults key of the Thoughts panel's being open.
    static constexpr const char* kThoughtsVisibleKey = "thoughts.visible";

    struct Environment {
        AppModel& model;
        ThoughtStore& store;
        SettingsStore& settings;
        // The program's standard defaults: the keys above live there.
        Platform::TypedSettings& defaults;
        Platform::Clock& clock;
        OverlayHost& host;
        Platform::SleepMonitor* sleep = nullptr;
        CaptureStartupTrace* startupTrace = nullptr;
        // Stopped when the Thoughts panel closes or switches its list.
        HistoryPlaybackController* playback = nullptr;
    };

    // What the application coordinator does for the overlays; each holds it weakly.
    struct Callbacks {
        std::function<void()> onRecord = [] {};
        std::function<void()> onStop = [] {};
        std::function<void()> onCancel = [] {};
        std::function<void(const Thought&)> onInsert = [](const Thought&) {};
        // Part of the hand-over; nothing here invokes it.
        std::function<void()> onOpenHistory = [] {};
        std::function<void(const Thought&)> onRetry = [](const Thought&) {};
        std::function<void(const Thought&)> onRead = [](const Thought&) {};
        std::function<void(const QUuid&)> onViewNote = [](const QUuid&) {};
        // Text the user copied from the Thoughts panel.
        std::function<void(const QString&)> onCopy = [](const QString&) {};
    };

    // What the overlays need to know of the Thoughts panel's view: whether it is open, where it
    // is on screen (bottom-left space), and whether the user is handling it now (pressing,
    // scrolling, dragging or reading in it), which holds the outbox's archiving. A function
    // left empty answers "closed", "nowhere" and "not handled".
    struct ThoughtsPanelLink {
        std::function<bool()> isOpen;
        std::function<std::optional<QRectF>()> frame;
        std::function<bool()> isHandled;
    };

    OverlayCoordinator(Environment environment, Callbacks callbacks, QObject* parent = nullptr);
    ~OverlayCoordinator() override;

    void setThoughtsPanelLink(ThoughtsPanelLink link);

    // --- visibility ---
    // Which panels are on screen, and the recorder's recording layout.
    OverlayVisibility& visibility() const { return *m_visibility; }
    // Derives and applies which panels are on screen, from the current state.
    void show();
    // Hides the overlays and remembers it across launches; the receipt still reports.
    void hideFromScreen();
    // Brings the pill back after hideFromScreen, also while the idle pill is switched off.
    void revealPill();
    void toggleStack();
    void revealForActivity();
    void toggleLibrary();
    void minimize();
    bool hiddenFromScreen() const;
    // Whether every start-up panel has been made (a real host makes them one per turn).
    bool startupPanelsMade() const { return m_panelsToMake.isEmpty(); }
    bool thoughtsPanelIsKey() const;
    void releaseThoughtsFocus();

    // --- placement ---
    // Where the panels go, and the user's drags of them.
    OverlayPlacement& placement() const { return *m_placement; }
    void positionPanels(bool animateStack);

    // --- state, for the application coordinator, the status menu and tests ---
    RecorderPresentation& presentation() const { return *m_presentation; }
    OutboxMotion& outboxMotion() const { return *m_outboxMotion; }
    AppModel& model() const { return m_model; }
    FlowStudioRecorderModel& recorder() const { return *m_recorder; }
    FlowResultModel& receipt() const { return *m_receipt; }
    // The Thoughts panel's content: its card on screen, whether the user is handling it, and
    // its opening and closing.
    ThoughtsPanelController& thoughtsPanel() const { return *m_thoughtsPanel; }
    OverlayPanel* pebblePanel() const { return m_panels.pill.get(); }
    OverlayPanel* receiptPanel() const { return m_panels.receipt.get(); }
    OverlayPanel* stackPanel() const { return m_panels.thoughts.get(); }
    OverlayPanel* handoffPanel() const { return m_panels.handoff.get(); }
    OverlayPanel* edgeTabPanel() const { return m_panels.recall.get(); }
    // The thought bubble that flies from the pill when a dictation turns ready.
    ThoughtBubbleFlight& bubbleFlight() const { return *m_flight; }
    // The recall tab beside the pill.
    OverlayRecallTab& recallTab() const { return *m_recallTab; }
    // A fade of expired cards is running; they are archived when it ends.
    bool archiveFading() const;

signals:
    // Every start-up panel has been made (at once, or one per turn of the event loop).
    void startupPanelsReady();

private:
    bool isActive() const;
    bool reduceMotion() const;
    void observe();
    void makePanels();
    // Makes the start-up panel of one kind.
    void makePanel(OverlayPanelKind kind);
    void makeNextPanelInTurn();
    void cancelHandoff();
    // Whether the user moves, resizes or handles the Thoughts panel: the archive waits for it.
    bool thoughtsHandled() const;
    void stopPlayback();

    AppModel& m_model;
    ThoughtStore& m_store;
    SettingsStore& m_settings;
    Platform::TypedSettings& m_defaults;
    Platform::Clock& m_clock;
    OverlayHost& m_host;
    CaptureStartupTrace* m_startupTrace;
    QPointer<HistoryPlaybackController> m_playback;
    Callbacks m_callbacks;

    std::unique_ptr<OutboxMotion> m_outboxMotion;
    std::unique_ptr<RecorderPresentation> m_presentation;
    std::unique_ptr<FlowStudioRecorderModel> m_recorder;
    std::unique_ptr<FlowResultModel> m_receipt;
    std::unique_ptr<ThoughtsPanelController> m_thoughtsPanel;

    // The start-up panels still to make, one per turn.
    QList<OverlayPanelKind> m_panelsToMake;

    // the outbox archive and the thought bubble
    ThoughtsPanelLink m_thoughtsLink;
    std::unique_ptr<OutboxArchive> m_archive;
    std::unique_ptr<ThoughtBubbleFlight> m_flight;

    // The panels. The Thoughts panel, the recall tab and the bubble's panel exist only where the
    // host has their views.
    OverlayPanels m_panels;
    // The parts that place and show them.
    std::unique_ptr<OverlayPlacement> m_placement;
    std::unique_ptr<OverlayRecallTab> m_recallTab;
    std::unique_ptr<OverlayVisibility> m_visibility;
};

} // namespace Quillvox
