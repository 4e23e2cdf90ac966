// The outbox of the Thoughts panel and the thought bubble. The archive (OutboxArchive) asks here
// whether the user handles the panel. When a dictation becomes ready, a bubble flies from the
// pill to where the thought now shows.
#include "Platform/Clock.h"
#include "Quillvox/App/OverlayCoordinator.h"
#include "Quillvox/App/OverlayPlacement.h"
#include "Quillvox/App/OverlayRecallTab.h"
#include "Quillvox/Models/AppModel.h"
#include "Quillvox/Models/Thought.h"
#include "Quillvox/Overlays/RecorderPresentation.h"
#include "Quillvox/Overlays/StudyBubbleEmissionModel.h"
#include "Quillvox/Store/ThoughtStore.h"

#include <QPointer>
#include <algorithm>
#include <cmath>

namespace Quillvox {

// --- the archive ---

bool OverlayCoordinator::thoughtsHandled() const
{
    return m_placement->movingThoughts() || (m_thoughtsLink.isHandled && m_thoughtsLink.isHandled());
}

// --- the thought bubble ---

void OverlayCoordinator::detectReadyThoughts()
{
    // The thoughts still being read are not news: the ones ready when they are in never fly.
    if (m_store.isLoading())
        return;
    QSet<QUuid> ready;
    std::optional<QUuid> newest;
    for (const Thought& thought : m_store.activeThoughts()) {
        if (thought.state != ThoughtState::ready)
            continue;
        ready.insert(thought.id);
        // The list is newest first: the newest thought that turned ready flies.
        if (!newest && !m_knownReadyIDs.contains(thought.id))
            newest = thought.id;
    }
    if (m_readyBaselineLoaded && newest)
        emitThoughtBubble(*newest);
    m_knownReadyIDs = ready;
    m_readyBaselineLoaded = true;
}

void OverlayCoordinator::emitThoughtBubble(const QUuid& id)
{
    if (!m_recallTab->eligible()) {
        cancelHandoff();
        return;
    }
    const QUuid generation = QUuid::createUuid();
    m_handoffGeneration = generation;
    // The pill's recording layout closes first, so the bead leaves the idle pill.
    const double delay = m_recorderEnvelopeActive ? m_presentation->closingDuration() : 0;
    QPointer<OverlayCoordinator> self(this);
    m_handoffTask = m_clock.singleShot(Platform::Clock::fromSeconds(delay), [self, id, generation] {
        if (self)
            self->flyThoughtBubble(id, generation);
    });
}

void OverlayCoordinator::flyThoughtBubble(const QUuid& id, const QUuid& generation)
{
    if (m_handoffGeneration != generation || isActive() || !m_recallTab->eligible() || reduceMotion()
        || !m_panels.handoff)
        return;
    const QList<Thought> active = m_store.activeThoughts();
    if (std::none_of(active.cbegin(), active.cend(), [&](const Thought& t) { return t.id == id; }))
        return;

    // Where the thought now shows: the newest card of an open Thoughts panel, else the recall
    // tab's bead for it (one 5.6-point step per bead, five at most).
    const bool thoughtsOpen = m_thoughtsLink.isOpen && m_thoughtsLink.isOpen();
    const std::optional<QRectF> thoughtsFrame
        = thoughtsOpen && m_thoughtsLink.frame ? m_thoughtsLink.frame() : std::nullopt;
    QPointF target;
    if (thoughtsFrame && thoughtsFrame->isValid()) {
        const double landing = std::min(kBubbleThoughtsLanding, thoughtsFrame->height() / 2);
        target = QPointF(thoughtsFrame->center().x(), thoughtsFrame->y() + thoughtsFrame->height() - landing);
    } else if (m_panels.recall && m_panels.recall->isOnScreen()) {
        const int beads = std::min(int(active.size()), 5);
        const QRectF tab = m_panels.recall->frame();
        target = QPointF(tab.center().x() + (beads - 1) * 5.6, tab.center().y());
    } else {
        return;
    }
    const bool up = m_presentation->opensUp();
    const QPointF source(m_placement->pillPoint().x(), m_placement->pillPoint().y() + (up ? 9 : -9));
    const QRectF frame(std::min(target.x(), source.x()) - 20, std::min(target.y(), source.y()) - 20,
        std::abs(target.x() - source.x()) + 40, std::abs(target.y() - source.y()) + 40);
    m_panels.handoff->setFrame(frame);

    // Into the panel's own space: origin top left, y downward.
    const double top = frame.y() + frame.height();
    StudyBubbleEmissionModel::Emission emission;
    emission.source = QPointF(source.x() - frame.x(), top - source.y());
    emission.target = QPointF(target.x() - frame.x(), top - target.y());
    emission.up = up;
    emission.started = m_clock.monotonicNow();
    m_bubble->start(emission);
    m_panels.handoff->setAlpha(1);
    m_panels.handoff->orderFront();

    QPointer<OverlayCoordinator> self(this);
    m_handoffTask = m_clock.singleShot(Platform::Clock::fromSeconds(kBubbleFlight), [self, generation] {
        if (!self || self->m_handoffGeneration != generation)
            return;
        self->m_panels.handoff->orderOut();
        self->m_bubble->clear();
    });
}

} // namespace Quillvox
