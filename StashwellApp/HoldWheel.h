#pragma once

#include "Family/FamilyWheelPolicy.h"
#include "StashwellApp/AppServices.h"

#include <QObject>
#include <QPointF>
#include <QUuid>
#include <functional>
#include <memory>
#include <optional>

class ClipAppModel;
class ClipWheelPanel;
class MouseGestureMonitor;
class SystemHoldExclusions;

namespace Family {
struct ClipboardEvent;
} // namespace Family

namespace Platform {
class SerialQueue;
} // namespace Platform

namespace Stashwell {

class ChooserSession;
class PasteTargets;
class ReactionsLink;

// The clipboard program's own mouse-hold wheel: the hold monitor and the press checks, the ring
// at the press, the wheel around it, the pointer choosing a petal, a history row in the held
// chooser or a reaction, and what the release does. The same pointer and release logic serves a
// chooser session that another program's wheel forwards, which has no wheel here.
// Main thread only.
class HoldWheel : public QObject {
public:
    // The wheel's size until the shared settings say otherwise.
    static constexpr qreal kDefaultWheelDiameter = 210;

    // What the wheel asks of the family link and the rest of the program.
    struct Links {
        // Whether a press may arm now (the hold is this program's, the desktop usable, nothing in
        // the way).
        std::function<bool()> canArm = [] { return false; };
        // Whether the screenshot program would take a screenshot now.
        std::function<bool()> shotReady = [] { return false; };
        // Whether the desktop is usable (awake, on screen, unlocked).
        std::function<bool()> usable = [] { return true; };
        // The wheel's screenshot petal: a screenshot where the wheel was opened.
        std::function<void(QPointF anchor)> requestScreenshot = [](QPointF) {};
        // A forwarded session the pointer left: its owner hears of it.
        std::function<void(const QUuid& session)> cancelForwarded = [](const QUuid&) {};
        std::function<void()> showSettings = [] {};
        // A press that did not become a wheel, or a wheel that closed, has left the monitor.
        std::function<void()> disarmed = [] {};
    };

    HoldWheel(const AppServices& services, std::shared_ptr<Platform::SerialQueue> accessibilityQueue,
        ClipAppModel& model, ChooserSession& chooser, ReactionsLink& reactions, PasteTargets& targets,
        Links links);
    ~HoldWheel() override;

    // Makes the monitor, the wheel's window and the press checks, where the program has the
    // ports for them.
    void open();
    // Watches the mouse for the hold (answers whether it could), or stops watching.
    bool startWatching();
    void stopWatching();
    // The monitor and its checks go; what they queued on the accessibility queue finishes.
    void closeMonitor();
    bool isGestureActive() const;
    void cancelCurrentGesture();
    // Hands the mouse monitor's thread what a press is now decided by. Called wherever the answer
    // of `Links::canArm` or the exclusions' facts change, since nothing looks at them again at rest.
    void pressDecisionChanged();
    // Another program's settings window may change the shared hold timings at any time; a press
    // takes them as they are at their last reading.
    void readHoldTimings();

    // The wheel's configuration, made afresh at every press and every wheel.
    FamilyWheelPolicy wheelPolicy() const;
    const std::optional<FamilyWheelPolicy>& policy() const { return m_policy; }
    FamilyWheelPolicy::Selection selection() const { return m_selection; }
    // The gesture's steps, as the hold monitor calls them.
    void prepareWheelView();
    void showProgress(double progress);
    void beginWheel();
    void move(QPointF pointer);
    void release();
    void renderWheel();
    void closeWheel();
    // A step of a chooser session that another program's wheel forwards through the broker: its
    // chooser shows here, held, and the steps that follow move and release its pointer.
    void receive(const Family::ClipboardEvent& event);
    // The shared suite's wheel size, or the default when it names none that can be drawn.
    qreal sharedWheelDiameter() const;

    MouseGestureMonitor* holdMonitor() const { return m_monitor.get(); }
    ClipWheelPanel* wheelPanel() const { return m_wheel.get(); }

    // The session of a preview this program's own wheel started; its frames go to nobody.
    std::optional<QUuid> localReactionSession;
    // The wheel's size and where its drawn centre lies from the anchor; the wheel sets them.
    qreal wheelDiameter = kDefaultWheelDiameter;
    QPointF visualCenterOffset;

private:
    void disarmed();
    // A forwarded session begins here: it has no wheel, and keeps the shared wheel's size.
    void forwardedSessionBegins();
    void playRegionSound(FamilyWheelPolicy::Region before);
    FamilyWheelPolicy::Selection choiceAt(QPointF pointer) const;

    AppServices m_services;
    std::shared_ptr<Platform::SerialQueue> m_accessibilityQueue;
    ClipAppModel& m_model;
    ChooserSession& m_chooser;
    ReactionsLink& m_reactions;
    PasteTargets& m_targets;
    Links m_links;

    std::unique_ptr<SystemHoldExclusions> m_exclusions;
    std::unique_ptr<MouseGestureMonitor> m_monitor;
    std::unique_ptr<ClipWheelPanel> m_wheel;
    std::optional<FamilyWheelPolicy> m_policy;
    FamilyWheelPolicy::Selection m_selection { FamilyWheelAction::cancel,
        FamilyWheelPolicy::Region::outside };
};

} // namespace Stashwell
