#pragma once

#include "Quillvox/Overlays/OverlayHost.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QUuid>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class RecorderPresentation;
class RecorderSnapState;
class SettingsStore;

namespace Platform {
class Clock;
class Timer;
class TypedSettings;
} // namespace Platform

namespace Quillvox {

class AppModel;
class ThoughtStore;
struct OverlayPanels;

// Where the dictation program's panels go: on which screen, where on it, how the user drags the
// pill (it snaps to the four edges) and the Thoughts panel (it attaches to the recorder) or
// resizes the latter, and how all of it is remembered in the program's defaults. It owns the
// pill's point, the Thoughts panel's sizes and the drags in progress with their snap markers;
// the recall tab is handed its place beside the pill. Rectangles are in bottom-left screen
// space. Main thread only.
class OverlayPlacement {
public:
    // The standard-defaults keys of the placement.
    static constexpr const char* kRecorderDisplayKey = "recorder.display";
    static constexpr const char* kRecorderAnchorKey = "recorder.anchor";
    static constexpr const char* kRecorderXKey = "recorder.x";
    static constexpr const char* kRecorderYKey = "recorder.y";
    static constexpr const char* kOutboxDisplayKey = "outbox.display";
    static constexpr const char* kOutboxRelativeXKey = "outbox.relativeX";
    static constexpr const char* kOutboxRelativeYKey = "outbox.relativeY";
    static constexpr const char* kThoughtsAttachedKey = "thoughts.attached";
    static constexpr const char* kPlacementMigrationKey = "thoughts.placement07";

    // The pill's glide onto an edge and the Thoughts panel's change of size, in seconds.
    static constexpr double kSnapGlide = 0.14;
    static constexpr double kStackAnimation = 0.26;

    struct Environment {
        AppModel& model;
        ThoughtStore& store;
        SettingsStore& settings;
        Platform::TypedSettings& defaults;
        Platform::Clock& clock;
        OverlayHost& host;
        RecorderPresentation& presentation;
        const OverlayPanels& panels;
        // Whether the pill has its recording frame: it is open, or still closing.
        std::function<bool()> recorderOpen = [] { return false; };
        // The recall tab's place beside the pill, handed over at every layout.
        std::function<void(const QRectF&)> placeRecall = [](const QRectF&) {};
        // A drag of the pill begins, and it moved (also at its end).
        std::function<void()> pillDragStarted = [] {};
        std::function<void()> pillMoved = [] {};
        // The user moves the Thoughts panel (every step), and put it down after a move or resize.
        std::function<void()> thoughtsMoving = [] {};
        std::function<void()> thoughtsPlaced = [] {};
    };

    explicit OverlayPlacement(Environment environment);
    ~OverlayPlacement();

    // The inset visible frame: what every panel keeps inside.
    static QRectF insetVisibleFrame(const OverlayScreen& screen);

    // Reads the Thoughts panel's stored sizes, and attaches a panel that was never placed.
    void loadThoughtsSizes();
    // Lays out every panel from the stored placement; the Thoughts panel glides to its frame
    // when `animateStack`.
    void positionPanels(bool animateStack);
    // A drag of the pill or the Thoughts panel, or a corner resize of the latter: called for
    // every pointer movement with the translation since the press (height grows downward), and
    // once more with `ended`.
    void dragRecorder(QSizeF translation, bool ended);
    void dragCluster(QSizeF translation, bool ended);
    void resizeThoughts(QSizeF translation, bool ended, const QString& corner);
    void persistThoughtsFrame(const QRectF& frame, const OverlayScreen& screen);
    // Drops any drag or resize in progress where it is.
    void cancelDrag();

    std::optional<OverlayScreen> selectedScreen() const;
    std::optional<OverlayScreen> recorderScreen() const;
    QPointF pillPoint() const { return m_pillPoint; }
    // The pill is being dragged now.
    bool draggingPill() const { return m_recorderDragOrigin.has_value(); }
    // The Thoughts panel is being moved or resized now.
    bool movingThoughts() const { return m_dragOrigin || m_resizingThoughts; }
    std::optional<QString> activeSnap() const { return m_activeSnap; }
    bool trayAttached() const { return m_trayAttached; }
    QSizeF compactSize() const { return m_compactSize; }
    QSizeF expandedSize() const { return m_expandedSize; }
    RecorderSnapState& snapState(int index) const { return *m_snapStates[size_t(index)]; }
    OverlayPanel* snapPanel(int index) const;
    OverlayPanel* thoughtsSnapPanel() const { return m_thoughtsSnapPanel.get(); }

private:
    std::optional<OverlayScreen> screenFor(const char* key) const;
    std::optional<OverlayScreen> screenContaining(QPointF point) const;
    void saveDisplay(const char* key, const OverlayScreen& screen);
    void ensureSnapPanels();
    void orderOutSnapPanels();
    OverlayPanel* outlinePanel();

    Environment m_env;
    QPointF m_pillPoint;
    // The recall tab's place as last handed over: the pill and the tab attract the Thoughts panel.
    std::optional<QRectF> m_recallPlace;
    std::optional<QRectF> m_resizingThoughts;
    QSizeF m_compactSize { 302, 340 };
    QSizeF m_expandedSize { 660, 450 };
    std::optional<QUuid> m_shadeAnimationID;
    std::unique_ptr<Platform::Timer> m_shadeAnimationTask;
    std::optional<QPointF> m_dragOrigin;
    std::optional<QPointF> m_manualAnchor;
    bool m_trayAttached = false;
    std::optional<QPointF> m_recorderDragOrigin;
    std::optional<QPointF> m_recorderPointerOrigin;
    std::optional<QPointF> m_recorderManualCenter;
    std::optional<OverlayScreen> m_draggingRecorderScreen;
    std::optional<QString> m_activeSnap;
    std::array<std::unique_ptr<RecorderSnapState>, 4> m_snapStates;
    std::vector<std::unique_ptr<OverlayPanel>> m_snapPanels;
    std::unique_ptr<OverlayPanel> m_thoughtsSnapPanel;
};

} // namespace Quillvox
