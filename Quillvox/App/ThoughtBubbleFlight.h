#pragma once

#include <QPointF>
#include <QRectF>
#include <QSet>
#include <QUuid>
#include <functional>
#include <memory>
#include <optional>

class RecorderPresentation;

namespace Platform {
class Clock;
class Timer;
} // namespace Platform

namespace Quillvox {

class OverlayHost;
class StudyBubbleEmissionModel;
class ThoughtStore;
struct OverlayPanels;

// The thought bubble: when a dictation becomes ready, a bubble flies from the pill to where the
// thought now shows, the newest card of an open Thoughts panel or the recall tab. It owns the
// bubble's view model, the flight in progress and the thoughts known to be ready; the bubble's
// panel is the overlays'. Main thread only.
class ThoughtBubbleFlight {
public:
    // How long the bubble stays, and how far below the Thoughts panel's top edge it lands (on
    // the newest card).
    static constexpr double kBubbleFlight = 0.7;
    static constexpr double kBubbleThoughtsLanding = 48;

    struct Environment {
        ThoughtStore& store;
        Platform::Clock& clock;
        OverlayHost& host;
        RecorderPresentation& presentation;
        const OverlayPanels& panels;
        // The recall tab may be on screen now: no bubble flies while it may not.
        std::function<bool()> tabEligible = [] { return false; };
        // A dictation is on.
        std::function<bool()> recording = [] { return false; };
        // The pill has its recording frame: the bubble waits for it to close.
        std::function<bool()> recorderOpen = [] { return false; };
        std::function<QPointF()> pillPoint = [] { return QPointF(); };
        // The Thoughts panel's card while it is open (bottom-left space), else nothing.
        std::function<std::optional<QRectF>()> thoughtsFrame = [] { return std::nullopt; };
    };

    explicit ThoughtBubbleFlight(Environment environment);
    ~ThoughtBubbleFlight();

    StudyBubbleEmissionModel& model() const { return *m_bubble; }
    // Sends the bubble for the newest thought that turned ready since the last look.
    void detectReadyThoughts();
    // Drops the flight wherever it is: waiting for the pill to close, or flying.
    void cancel();

private:
    void emitBubble(const QUuid& id);
    void fly(const QUuid& id, const QUuid& generation);

    Environment m_env;
    std::unique_ptr<StudyBubbleEmissionModel> m_bubble;
    QUuid m_generation = QUuid::createUuid();
    std::unique_ptr<Platform::Timer> m_task;
    QSet<QUuid> m_knownReadyIDs;
    bool m_readyBaselineLoaded = false;
};

} // namespace Quillvox
