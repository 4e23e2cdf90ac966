/*
 * Holds the target the next paste goes to and completes it in two steps: the program is settled on
 * the calling thread, its focused field is read afterwards. With a queue, that read runs as a job
 * and the answer is posted back; with a null queue, everything finishes before the call returns.
 * take and refreshFrom each raise m_generation, and an answer is stored only while its number is
 * still the current one.
 */
#include "StashwellApp/PasteTargets.h"

#include "Platform/Accessibility.h"
#include "Platform/MainThread.h"
#include "Platform/SerialQueue.h"
#include "Platform/Workspace.h"

#include <QPointer>

namespace Stashwell {

PasteTargets::PasteTargets(Platform::Workspace& workspace, Platform::Accessibility& accessibility,
    std::shared_ptr<Platform::SerialQueue> queue)
    : m_workspace(workspace)
    , m_accessibility(accessibility)
    , m_queue(std::move(queue))
{
}

void PasteTargets::take(std::optional<qint64> pid)
{
    // Raised before the program is looked up, so even a take that finds none makes earlier reads
    // stale.
    const quint64 generation = ++m_generation;
    m_target = PasteTarget::front(m_workspace, pid);
    if (!m_target)
        return;
    QPointer<PasteTargets> self(this);
    readFocusThen(*m_target, [self, generation](PasteTarget target) {
        // The number alone is not enough, because assign replaces the target without raising it:
        // an answer for pid 10 must not overwrite a target since assigned for pid 20.
        if (self && self->m_generation == generation && self->m_target && self->m_target->pid == target.pid)
            self->m_target = std::move(target);
    });
}

void PasteTargets::refreshFrom(const std::optional<PasteTarget>& stored)
{
    const quint64 generation = ++m_generation;
    QPointer<PasteTargets> self(this);
    // Until the answer arrives, current() keeps returning the old target.
    refreshThen(stored, [self, generation](std::optional<PasteTarget> target) {
        if (self && self->m_generation == generation)
            self->m_target = std::move(target);
    });
}

void PasteTargets::readFocusThen(PasteTarget target, std::function<void(PasteTarget)> join)
{
    if (!m_queue) {
        target.readFocus(m_accessibility);
        join(std::move(target));
        return;
    }
    // The queue is drained before this object goes, so the job may name it; what it posts is
    // dropped with it.
    PasteTargets* targets = this;
    m_queue->post([targets, target = std::move(target), join = std::move(join)]() mutable {
        target.readFocus(targets->m_accessibility);
        Platform::postTo(targets,
            [target = std::move(target), join = std::move(join)]() mutable { join(std::move(target)); });
    });
}

std::optional<PasteTarget> PasteTargets::refreshed(const std::optional<PasteTarget>& stored)
{
    if (auto front = PasteTarget::capture(m_accessibility, m_workspace))
        return front;
    // The chooser itself is in front: the program chosen before, if its field is still the one.
    if (stored) {
        auto fresh = PasteTarget::capture(m_accessibility, m_workspace, stored->pid);
        // sameEditor is false when either side lacks a window or field, so a stored target without
        // a known focus comes back unchanged.
        if (fresh && fresh->sameEditor(*stored) && !fresh->secure)
            return fresh;
    }
    return stored;
}

void PasteTargets::refreshThen(
    const std::optional<PasteTarget>& stored, std::function<void(std::optional<PasteTarget>)> then)
{
    if (!m_queue) {
        then(refreshed(stored));
        return;
    }
    // Which program is in front is known at once; what its field is, the program answers on the
    // accessibility queue.
    const std::optional<PasteTarget> front = PasteTarget::front(m_workspace);
    // The workspace is asked here, before the job is posted, so the job itself uses only
    // accessibility. If the program has ended, the job hands `stored` back.
    const std::optional<PasteTarget> previous
        = stored && m_workspace.isRunning(stored->pid) ? stored : std::nullopt;
    PasteTargets* targets = this;
    m_queue->post([targets, front, previous, stored, then = std::move(then)]() mutable {
        Platform::Accessibility& accessibility = targets->m_accessibility;
        std::optional<PasteTarget> result = stored;
        // A program in front wins without being compared with the stored one.
        if (front) {
            result = front;
            result->readFocus(accessibility);
        } else if (previous) {
            PasteTarget fresh = *previous;
            fresh.readFocus(accessibility);
            if (fresh.sameEditor(*previous) && !fresh.secure)
                result = fresh;
        }
        Platform::postTo(targets, [then = std::move(then), result = std::move(result)] { then(result); });
    });
}

} // namespace Stashwell
