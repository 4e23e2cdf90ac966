#include "Quillvox/App/OverlayRecallTab.h"

#include "Platform/Clock.h"
#include "Quillvox/App/OverlayPanels.h"
#include "Quillvox/Overlays/FlowRecallModel.h"
#include "Quillvox/Overlays/OverlayHost.h"
#include "Quillvox/Overlays/RecorderPresentation.h"
#include "Quillvox/Services/Settings/SettingsStore.h"

#include <algorithm>

namespace Quillvox {

OverlayRecallTab::OverlayRecallTab(Environment environment)
    : m_env(std::move(environment))
    , m_model(std::make_unique<FlowRecallModel>(m_env.store))
{
}

OverlayRecallTab::~OverlayRecallTab() = default;

bool OverlayRecallTab::pillPresent() const
{
    // A pill that is there for its own sake, not one that is closing.
    return m_env.settings.showIdleRecorder() || m_env.pillWanted();
}

bool OverlayRecallTab::eligible() const
{
    // A tab not yet given its place beside the pill has nowhere to show (its window's own frame is
    // a default one, and a pointer there is near nothing).
    if (m_env.hidden() || m_env.settings.neverShowThoughtsButton() || !m_target)
        return false;
    // Near: the pointer over the pill or the tab, or just beside them.
    bool near = false;
    if (pillPresent()) {
        QRectF area = *m_target;
        if (m_env.panels.pill)
            area = area.united(m_env.panels.pill->frame());
        near = area.adjusted(-10, -8, 10, 8).contains(m_env.host.pointer());
    }
    if (m_env.settings.alwaysShowThoughtsButton())
        return true;
    return near || (m_env.panels.recall && m_env.panels.recall->isKey());
}

void OverlayRecallTab::update()
{
    if (!m_env.panels.recall)
        return;
    // Only the choice that follows the pointer needs to see it move, and only while a pill is
    // there to come near.
    m_env.host.watchPointer(!m_env.hidden() && !m_env.settings.neverShowThoughtsButton()
        && !m_env.settings.alwaysShowThoughtsButton() && pillPresent());
    const bool eligible = this->eligible();
    if (!eligible) {
        m_env.left();
        m_moveTask.reset();
        m_moving = false;
        // A move cut short lands where it was going.
        if (m_target)
            m_env.panels.recall->setFrame(*m_target);
    }
    setVisible(eligible);
}

void OverlayRecallTab::setVisible(bool visible)
{
    if (!m_env.panels.recall)
        return;
    m_env.panels.recall->setIgnoresMouse(!visible || m_moving);
    // A move decides the tab's look until it ends.
    if (m_moving)
        return;
    // The pointer's show and hide are immediate: the tab is there the moment it is wanted.
    m_env.panels.recall->setAlpha(visible ? 1 : 0);
    if (visible && !m_env.panels.recall->isOnScreen())
        m_env.panels.recall->orderFront();
    else if (!visible && m_env.panels.recall->isOnScreen())
        m_env.panels.recall->orderOut();
}

void OverlayRecallTab::place(const QRectF& frame)
{
    if (m_target == frame)
        return;
    m_target = frame;
    m_moveTask.reset();
    if (!m_env.panels.recall)
        return;
    if (!m_env.pillDragging() && m_env.panels.recall->isOnScreen() && !m_env.host.reduceMotion()) {
        move(frame);
        return;
    }
    m_moving = false;
    m_env.panels.recall->setFrame(frame);
    update();
}

void OverlayRecallTab::panelMade()
{
    // Made after the pill placed it (the panels come one per turn), the window would otherwise
    // show at its own default frame: `place` hears no change of place to apply.
    if (m_env.panels.recall && m_target)
        m_env.panels.recall->setFrame(*m_target);
}

void OverlayRecallTab::move(const QRectF& frame)
{
    // Out, across while hidden, and back in, in the time the pill takes to open or close.
    m_moving = true;
    m_env.panels.recall->setIgnoresMouse(true);
    const double d = m_env.presentation.opening() ? 0.32 : m_env.presentation.closingDuration();
    const double f = std::min(0.22 * d, 0.09);
    m_env.panels.recall->animateAlpha(0, f);
    // Each step's timer is the tab's own: it goes with the tab.
    auto seconds = Platform::Clock::fromSeconds;
    m_moveTask = m_env.clock.singleShot(seconds(f), [this, frame, d, f, seconds] {
        m_env.panels.recall->setAlpha(0);
        m_env.panels.recall->setFrame(frame);
        m_moveTask = m_env.clock.singleShot(seconds(std::max(0.0, 0.68 * d - f)), [this, d, seconds] {
            const bool eligible = this->eligible();
            if (eligible)
                m_env.panels.recall->orderFront();
            m_env.panels.recall->animateAlpha(eligible ? 1 : 0, 0.32 * d);
            m_moveTask = m_env.clock.singleShot(seconds(0.32 * d), [this] {
                m_moving = false;
                m_moveTask.reset();
                update();
            });
        });
    });
}

} // namespace Quillvox
