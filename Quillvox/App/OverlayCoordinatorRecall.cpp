// The recall tab beside the pill: when it may be on screen (always, never, or as the pointer
// nears the pill, as the user chose), and how it follows the pill: at once while the pill is
// dragged, otherwise fading out, moving while hidden and fading back in.
#include "Platform/Clock.h"
#include "Quillvox/App/OverlayCoordinator.h"
#include "Quillvox/App/OverlayPlacement.h"
#include "Quillvox/Overlays/RecorderPresentation.h"
#include "Quillvox/Services/Settings/SettingsStore.h"

#include <QPointer>
#include <algorithm>

namespace Quillvox {

bool OverlayCoordinator::recallPillPresent() const
{
    // A pill that is there for its own sake, not one that is closing.
    return m_settings.showIdleRecorder() || m_explicitPillSession || isActive();
}

bool OverlayCoordinator::recallEligible() const
{
    // A tab not yet given its place beside the pill has nowhere to show (its window's own frame is
    // a default one, and a pointer there is near nothing).
    if (m_hiddenFromScreen || m_settings.neverShowThoughtsButton() || !m_recallTarget)
        return false;
    // Near: the pointer over the pill or the tab, or just beside them.
    bool near = false;
    if (recallPillPresent()) {
        QRectF area = *m_recallTarget;
        if (m_panels.pill)
            area = area.united(m_panels.pill->frame());
        near = area.adjusted(-10, -8, 10, 8).contains(m_host.pointer());
    }
    if (m_settings.alwaysShowThoughtsButton())
        return true;
    return near || (m_panels.recall && m_panels.recall->isKey());
}

void OverlayCoordinator::updateRecallVisibility()
{
    if (!m_panels.recall)
        return;
    // Only the choice that follows the pointer needs to see it move, and only while a pill is
    // there to come near.
    m_host.watchPointer(!m_hiddenFromScreen && !m_settings.neverShowThoughtsButton()
        && !m_settings.alwaysShowThoughtsButton() && recallPillPresent());
    const bool eligible = recallEligible();
    if (!eligible) {
        cancelHandoff();
        m_recallMoveTask.reset();
        m_recallMoving = false;
        // A move cut short lands where it was going.
        if (m_recallTarget)
            m_panels.recall->setFrame(*m_recallTarget);
    }
    setRecallVisible(eligible);
}

void OverlayCoordinator::setRecallVisible(bool visible)
{
    if (!m_panels.recall)
        return;
    m_panels.recall->setIgnoresMouse(!visible || m_recallMoving);
    // A move decides the tab's look until it ends.
    if (m_recallMoving)
        return;
    // The pointer's show and hide are immediate: the tab is there the moment it is wanted.
    m_panels.recall->setAlpha(visible ? 1 : 0);
    if (visible && !m_panels.recall->isOnScreen())
        m_panels.recall->orderFront();
    else if (!visible && m_panels.recall->isOnScreen())
        m_panels.recall->orderOut();
}

void OverlayCoordinator::positionRecall(const QRectF& frame)
{
    if (m_recallTarget == frame)
        return;
    m_recallTarget = frame;
    m_recallMoveTask.reset();
    if (!m_panels.recall)
        return;
    if (!m_placement->draggingPill() && m_panels.recall->isOnScreen() && !reduceMotion()) {
        moveRecall(frame);
        return;
    }
    m_recallMoving = false;
    m_panels.recall->setFrame(frame);
    updateRecallVisibility();
}

void OverlayCoordinator::moveRecall(const QRectF& frame)
{
    // Out, across while hidden, and back in, in the time the pill takes to open or close.
    m_recallMoving = true;
    m_panels.recall->setIgnoresMouse(true);
    const double d = m_presentation->opening() ? 0.32 : m_presentation->closingDuration();
    const double f = std::min(0.22 * d, 0.09);
    m_panels.recall->animateAlpha(0, f);
    QPointer<OverlayCoordinator> self(this);
    auto seconds = Platform::Clock::fromSeconds;
    m_recallMoveTask = m_clock.singleShot(seconds(f), [self, frame, d, f, seconds] {
        if (!self)
            return;
        self->m_panels.recall->setAlpha(0);
        self->m_panels.recall->setFrame(frame);
        self->m_recallMoveTask
            = self->m_clock.singleShot(seconds(std::max(0.0, 0.68 * d - f)), [self, d, seconds] {
                  if (!self)
                      return;
                  const bool eligible = self->recallEligible();
                  if (eligible)
                      self->m_panels.recall->orderFront();
                  self->m_panels.recall->animateAlpha(eligible ? 1 : 0, 0.32 * d);
                  self->m_recallMoveTask = self->m_clock.singleShot(seconds(0.32 * d), [self] {
                      if (!self)
                          return;
                      self->m_recallMoving = false;
                      self->m_recallMoveTask.reset();
                      self->updateRecallVisibility();
                  });
              });
    });
}

} // namespace Quillvox
