#pragma once

#include <QRectF>
#include <functional>
#include <memory>
#include <optional>

class RecorderPresentation;
class SettingsStore;

namespace Platform {
class Clock;
class Timer;
} // namespace Platform

namespace Quillvox {

class FlowRecallModel;
class OverlayHost;
class ThoughtStore;
struct OverlayPanels;

// The recall tab beside the pill: when it may be on screen (always, never, or as the pointer
// nears the pill, as the user chose), and how it follows the pill to the place the layout hands
// it: at once while the pill is dragged, otherwise fading out, moving while hidden and fading
// back in. It owns the tab's view model and its place; the panel is the overlays'. Main thread
// only.
class OverlayRecallTab {
public:
    struct Environment {
        ThoughtStore& store;
        SettingsStore& settings;
        Platform::Clock& clock;
        OverlayHost& host;
        RecorderPresentation& presentation;
        const OverlayPanels& panels;
        // The user hid the overlays.
        std::function<bool()> hidden = [] { return false; };
        // The pill is there for its own sake, whatever the idle pill's setting: the user brought
        // it back, or a dictation is on.
        std::function<bool()> pillWanted = [] { return false; };
        // The pill is being dragged: the tab follows it at once.
        std::function<bool()> pillDragging = [] { return false; };
        // The tab may not be on screen now.
        std::function<void()> left = [] {};
    };

    explicit OverlayRecallTab(Environment environment);
    ~OverlayRecallTab();

    FlowRecallModel& model() const { return *m_model; }
    // The tab's place beside the pill, from the layout; moves the tab there.
    void place(const QRectF& frame);
    // The tab's panel has just been made: it takes the place the tab already has.
    void panelMade();
    // Shows or hides the tab as it may be on screen now.
    void update();
    // The tab may be on screen now.
    bool eligible() const;
    bool moving() const { return m_moving; }
    const std::optional<QRectF>& target() const { return m_target; }

private:
    bool pillPresent() const;
    void setVisible(bool visible);
    void move(const QRectF& frame);

    Environment m_env;
    std::unique_ptr<FlowRecallModel> m_model;
    bool m_moving = false;
    std::unique_ptr<Platform::Timer> m_moveTask;
    std::optional<QRectF> m_target;
};

} // namespace Quillvox
