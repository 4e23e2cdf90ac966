#include "Quillvox/App/OutboxArchive.h"

#include "Quillvox/Models/AppModel.h"
#include "Quillvox/Services/Settings/SettingsStore.h"
#include "Quillvox/Store/ThoughtStore.h"
#include "Quillvox/Views/OutboxMotion.h"

#include <QLoggingCategory>
#include <QPointer>
#include <algorithm>
#include <cmath>

namespace Quillvox {

Q_LOGGING_CATEGORY(lcOutbox, "com.larkwen.quillvox.outbox", QtInfoMsg)

OutboxArchive::OutboxArchive(Environment environment)
    : m_env(std::move(environment))
{
}

OutboxArchive::~OutboxArchive() = default;

void OutboxArchive::archiveExpiredAtLaunch()
{
    m_env.store.setOutboxArchiveAfter(m_env.settings.outboxArchiveAfter());
    if (const QSet<QUuid> expired = m_env.store.expiredOutboxIDs({}); !expired.isEmpty())
        noteResult(m_env.store.archiveOutboxIDs(expired).has_value(), false);
}

void OutboxArchive::startTicking()
{
    m_epoch = m_env.clock.monotonicNow();
    QPointer<OutboxArchive> self(this);
    m_tick = m_env.clock.createTimer([self] {
        if (self)
            self->reconcile(true, true);
    });
    updateTick();
}

void OutboxArchive::cancelFade()
{
    m_fade.reset();
    m_env.motion.setFadingIDs({});
}

QSet<QUuid> OutboxArchive::candidates()
{
    QSet<QUuid> candidates = m_env.store.expiredOutboxIDs({});
    for (const QUuid& id : m_env.model.autoPlacingThoughtIDs())
        candidates.remove(id);
    return candidates;
}

void OutboxArchive::updateTick()
{
    // The tick looks for expired cards every second while some may expire, and after a refused
    // write until one goes through; with nothing to look for it rests.
    if (!m_tick)
        return;
    if (!m_waitsForTick && !m_env.store.outboxMayExpire()) {
        m_tick->stop();
        return;
    }
    if (m_tick->isActive())
        return;
    // On the beat of the seconds since launch, as if it had ticked all along.
    const double since = Platform::Clock::seconds(m_env.clock.monotonicNow() - m_epoch);
    double wait = kTick - std::fmod(std::max(0.0, since), kTick);
    if (wait < 0.001)
        wait += kTick;
    m_tick->start(Platform::Clock::fromSeconds(wait));
}

void OutboxArchive::reconcile(bool animated, bool tick)
{
    reconcileNow(animated, tick);
    updateTick();
}

void OutboxArchive::reconcileNow(bool animated, bool tick)
{
    // A changed interval counts from the next check on.
    m_env.store.setOutboxArchiveAfter(m_env.settings.outboxArchiveAfter());
    if (tick)
        m_waitsForTick = false;
    if (m_env.handled()) {
        cancelFade();
        return;
    }
    const QSet<QUuid> due = candidates();
    if (due.isEmpty()) {
        cancelFade();
        return;
    }
    // One fade at a time: what expires meanwhile waits for the next check. After a refused
    // write only the tick (or a wake) tries again: the write's own undo announces the thoughts
    // anew, and answering that with another write would hammer the disk.
    if (m_fade || (animated && m_waitsForTick))
        return;
    if (animated && !m_env.reduceMotion()) {
        m_env.motion.setFadingIDs(due);
        QPointer<OutboxArchive> self(this);
        m_fade = m_env.clock.singleShot(Platform::Clock::fromSeconds(kFade), [self, due] {
            if (self)
                self->finishFade(due);
        });
        return;
    }
    noteResult(m_env.store.archiveOutboxIDs(due).has_value(), false);
}

void OutboxArchive::finishFade(const QSet<QUuid>& faded)
{
    if (!m_env.handled()) {
        // A card that is no longer due (brought back, or about to be placed) stays.
        QSet<QUuid> due = faded;
        due.intersect(candidates());
        if (!due.isEmpty())
            noteResult(m_env.store.archiveOutboxIDs(due).has_value(), true);
    }
    cancelFade();
    updateTick();
}

void OutboxArchive::noteResult(bool failed, bool report)
{
    if (!failed) {
        m_failing = false;
        return;
    }
    m_waitsForTick = true;
    // A disk that refuses every write would otherwise flash the message at every tick: it
    // shows once, and again only after a write has gone through.
    if (!report || m_failing)
        return;
    m_failing = true;
    qCWarning(lcOutbox) << "The outbox could not be archived; it is tried again every second";
    m_env.model.setTransientMessage(QString::fromUtf8(kFailedMessage));
}

} // namespace Quillvox
