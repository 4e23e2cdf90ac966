#include "Quillvox/App/ThoughtBubbleFlight.h"

#include "Platform/Clock.h"
#include "Quillvox/App/OverlayPanels.h"
#include "Quillvox/Models/Thought.h"
#include "Quillvox/Overlays/OverlayHost.h"
#include "Quillvox/Overlays/RecorderPresentation.h"
#include "Quillvox/Overlays/StudyBubbleEmissionModel.h"
#include "Quillvox/Store/ThoughtStore.h"

#include <algorithm>
#include <cmath>

namespace Quillvox {

ThoughtBubbleFlight::ThoughtBubbleFlight(Environment environment)
    : m_env(std::move(environment))
    , m_bubble(std::make_unique<StudyBubbleEmissionModel>(m_env.clock))
{
}

ThoughtBubbleFlight::~ThoughtBubbleFlight() = default;

void ThoughtBubbleFlight::cancel()
{
    // The bubble's flight is dropped wherever it is: waiting for the pill to close, or flying.
    m_generation = QUuid::createUuid();
    m_task.reset();
    if (m_env.panels.handoff)
        m_env.panels.handoff->orderOut();
    m_bubble->clear();
}

void ThoughtBubbleFlight::detectReadyThoughts()
{
    // The thoughts still being read are not news: the ones ready when they are in never fly.
    if (m_env.store.isLoading())
        return;
    QSet<QUuid> ready;
    std::optional<QUuid> newest;
    for (const Thought& thought : m_env.store.activeThoughts()) {
        if (thought.state != ThoughtState::ready)
            continue;
        ready.insert(thought.id);
        // The list is newest first: the newest thought that turned ready flies.
        if (!newest && !m_knownReadyIDs.contains(thought.id))
            newest = thought.id;
    }
    if (m_readyBaselineLoaded && newest)
        emitBubble(*newest);
    m_knownReadyIDs = ready;
    m_readyBaselineLoaded = true;
}

void ThoughtBubbleFlight::emitBubble(const QUuid& id)
{
    if (!m_env.tabEligible()) {
        cancel();
        return;
    }
    const QUuid generation = QUuid::createUuid();
    m_generation = generation;
    // The pill's recording layout closes first, so the bead leaves the idle pill.
    const double delay = m_env.recorderOpen() ? m_env.presentation.closingDuration() : 0;
    m_task = m_env.clock.singleShot(
        Platform::Clock::fromSeconds(delay), [this, id, generation] { fly(id, generation); });
}

void ThoughtBubbleFlight::fly(const QUuid& id, const QUuid& generation)
{
    if (m_generation != generation || m_env.recording() || !m_env.tabEligible() || m_env.host.reduceMotion()
        || !m_env.panels.handoff)
        return;
    const QList<Thought> active = m_env.store.activeThoughts();
    if (std::none_of(active.cbegin(), active.cend(), [&](const Thought& t) { return t.id == id; }))
        return;

    // Where the thought now shows: the newest card of an open Thoughts panel, else the recall
    // tab's bead for it (one 5.6-point step per bead, five at most).
    const std::optional<QRectF> thoughtsFrame = m_env.thoughtsFrame();
    QPointF target;
    if (thoughtsFrame && thoughtsFrame->isValid()) {
        const double landing = std::min(kBubbleThoughtsLanding, thoughtsFrame->height() / 2);
        target = QPointF(thoughtsFrame->center().x(), thoughtsFrame->y() + thoughtsFrame->height() - landing);
    } else if (m_env.panels.recall && m_env.panels.recall->isOnScreen()) {
        const int beads = std::min(int(active.size()), 5);
        const QRectF tab = m_env.panels.recall->frame();
        target = QPointF(tab.center().x() + (beads - 1) * 5.6, tab.center().y());
    } else {
        return;
    }
    const bool up = m_env.presentation.opensUp();
    const QPointF pill = m_env.pillPoint();
    const QPointF source(pill.x(), pill.y() + (up ? 9 : -9));
    const QRectF frame(std::min(target.x(), source.x()) - 20, std::min(target.y(), source.y()) - 20,
        std::abs(target.x() - source.x()) + 40, std::abs(target.y() - source.y()) + 40);
    m_env.panels.handoff->setFrame(frame);

    // Into the panel's own space: origin top left, y downward.
    const double top = frame.y() + frame.height();
    StudyBubbleEmissionModel::Emission emission;
    emission.source = QPointF(source.x() - frame.x(), top - source.y());
    emission.target = QPointF(target.x() - frame.x(), top - target.y());
    emission.up = up;
    emission.started = m_env.clock.monotonicNow();
    m_bubble->start(emission);
    m_env.panels.handoff->setAlpha(1);
    m_env.panels.handoff->orderFront();

    m_task = m_env.clock.singleShot(Platform::Clock::fromSeconds(kBubbleFlight), [this, generation] {
        if (m_generation != generation)
            return;
        m_env.panels.handoff->orderOut();
        m_bubble->clear();
    });
}

} // namespace Quillvox
