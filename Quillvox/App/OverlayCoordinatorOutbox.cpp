// The outbox of the Thoughts panel and the thought bubble. Finished thoughts stay in the outbox
// for the archive interval; then their cards fade for a moment and the thoughts are archived
// (they stay in History). Nothing is archived while the user handles the Thoughts panel, and a
// thought about to be placed automatically never leaves before that. When a dictation becomes
// ready, a bubble flies from the pill to where the thought now shows.
#include "Platform/Clock.h"
#include "Quillvox/App/OverlayCoordinator.h"
#include "Quillvox/Models/AppModel.h"
#include "Quillvox/Models/Thought.h"
#include "Quillvox/Overlays/RecorderPresentation.h"
#include "Quillvox/Overlays/StudyBubbleEmissionModel.h"
#include "Quillvox/Services/Settings/SettingsStore.h"
#include "Quillvox/Store/ThoughtStore.h"
#include "Quillvox/Views/OutboxMotion.h"

#include <QLoggingCategory>
#include <QPointer>
#include <algorithm>
#include <cmath>

namespace Quillvox {

Q_LOGGING_CATEGORY(lcOutbox, "com.larkwen.quillvox.outbox", QtInfoMsg)

// --- the archive ---

bool OverlayCoordinator::thoughtsHandled() const
{
    return m_dragOrigin || m_resizingThoughts || (m_thoughtsLink.isHandled && m_thoughtsLink.isHandled());
}

QSet<QUuid> OverlayCoordinator::archiveCandidates()
{
    QSet<QUuid> candidates = m_store.expiredOutboxIDs({});
    for (const QUuid& id : m_model.autoPlacingThoughtIDs())
        candidates.remove(id);
    return candidates;
}

void OverlayCoordinator::updateArchiveTick()
{
    // The tick looks for expired cards every second while some may expire, and after a refused
    // write until one goes through; with nothing to look for it rests.
    if (!m_archiveTimer)
        return;
    if (!m_archiveWaitsForTick && !m_store.outboxMayExpire()) {
        m_archiveTimer->stop();
        return;
    }
    if (m_archiveTimer->isActive())
        return;
    // On the beat of the seconds since launch, as if it had ticked all along.
    const double since = Platform::Clock::seconds(m_clock.monotonicNow() - m_archiveEpoch);
    double wait = kArchiveTick - std::fmod(std::max(0.0, since), kArchiveTick);
    if (wait < 0.001)
        wait += kArchiveTick;
    m_archiveTimer->start(Platform::Clock::fromSeconds(wait));
}

void OverlayCoordinator::reconcileArchive(bool animated, bool tick)
{
    reconcileArchiveNow(animated, tick);
    updateArchiveTick();
}

void OverlayCoordinator::reconcileArchiveNow(bool animated, bool tick)
{
    // A changed interval counts from the next check on.
    m_store.setOutboxArchiveAfter(m_settings.outboxArchiveAfter());
    if (tick)
        m_archiveWaitsForTick = false;
    if (thoughtsHandled()) {
        m_archiveTask.reset();
        m_outboxMotion->setFadingIDs({});
        return;
    }
    const QSet<QUuid> candidates = archiveCandidates();
    if (candidates.isEmpty()) {
        m_archiveTask.reset();
        m_outboxMotion->setFadingIDs({});
        return;
    }
    // One fade at a time: what expires meanwhile waits for the next check. After a refused
    // write only the tick (or a wake) tries again: the write's own undo announces the thoughts
    // anew, and answering that with another write would hammer the disk.
    if (m_archiveTask || (animated && m_archiveWaitsForTick))
        return;
    if (animated && !reduceMotion()) {
        m_outboxMotion->setFadingIDs(candidates);
        QPointer<OverlayCoordinator> self(this);
        m_archiveTask = m_clock.singleShot(Platform::Clock::fromSeconds(kArchiveFade), [self, candidates] {
            if (self)
                self->finishArchiveFade(candidates);
        });
        return;
    }
    noteArchiveResult(m_store.archiveOutboxIDs(candidates).has_value(), false);
}

void OverlayCoordinator::finishArchiveFade(const QSet<QUuid>& faded)
{
    if (!thoughtsHandled()) {
        // A card that is no longer due (brought back, or about to be placed) stays.
        QSet<QUuid> due = faded;
        due.intersect(archiveCandidates());
        if (!due.isEmpty())
            noteArchiveResult(m_store.archiveOutboxIDs(due).has_value(), true);
    }
    m_archiveTask.reset();
    m_outboxMotion->setFadingIDs({});
    updateArchiveTick();
}

void OverlayCoordinator::noteArchiveResult(bool failed, bool report)
{
    if (!failed) {
        m_archiveFailing = false;
        return;
    }
    m_archiveWaitsForTick = true;
    // A disk that refuses every write would otherwise flash the message at every tick: it
    // shows once, and again only after a write has gone through.
    if (!report || m_archiveFailing)
        return;
    m_archiveFailing = true;
    qCWarning(lcOutbox) << "The outbox could not be archived; it is tried again every second";
    m_model.setTransientMessage(QString::fromUtf8(kArchiveFailedMessage));
}

// --- the thought bubble ---

void OverlayCoordinator::detectReadyThoughts()
{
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
    if (!recallEligible()) {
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
    if (m_handoffGeneration != generation || isActive() || !recallEligible() || reduceMotion()
        || !m_handoffPanel)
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
    } else if (m_edgeTabPanel && m_edgeTabPanel->isOnScreen()) {
        const int beads = std::min(int(active.size()), 5);
        const QRectF tab = m_edgeTabPanel->frame();
        target = QPointF(tab.center().x() + (beads - 1) * 5.6, tab.center().y());
    } else {
        return;
    }
    const bool up = m_presentation->opensUp();
    const QPointF source(m_pillPoint.x(), m_pillPoint.y() + (up ? 9 : -9));
    const QRectF frame(std::min(target.x(), source.x()) - 20, std::min(target.y(), source.y()) - 20,
        std::abs(target.x() - source.x()) + 40, std::abs(target.y() - source.y()) + 40);
    m_handoffPanel->setFrame(frame);

    // Into the panel's own space: origin top left, y downward.
    const double top = frame.y() + frame.height();
    StudyBubbleEmissionModel::Emission emission;
    emission.source = QPointF(source.x() - frame.x(), top - source.y());
    emission.target = QPointF(target.x() - frame.x(), top - target.y());
    emission.up = up;
    emission.started = m_clock.monotonicNow();
    m_bubble->start(emission);
    m_handoffPanel->setAlpha(1);
    m_handoffPanel->orderFront();

    QPointer<OverlayCoordinator> self(this);
    m_handoffTask = m_clock.singleShot(Platform::Clock::fromSeconds(kBubbleFlight), [self, generation] {
        if (!self || self->m_handoffGeneration != generation)
            return;
        self->m_handoffPanel->orderOut();
        self->m_bubble->clear();
    });
}

} // namespace Quillvox
