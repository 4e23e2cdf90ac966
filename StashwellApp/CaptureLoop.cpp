#include "StashwellApp/CaptureLoop.h"

#include "Platform/Clock.h"
#include "Platform/MainThread.h"
#include "Platform/Pasteboard.h"
#include "Platform/SerialQueue.h"
#include "Platform/Workspace.h"
#include "StashwellApp/ClipAppModel.h"
#include "StashwellCore/ClipPasteboard.h"
#include "StashwellCore/ClipStore.h"
#include "StashwellCore/ClipStoreError.h"

#include <QLoggingCategory>

namespace Stashwell {

Q_LOGGING_CATEGORY(lcCapture, "dev.larkwen.stashwell.capture", QtInfoMsg)

// What one capture job comes back with: whether a record was stored, or why it failed.
struct CaptureLoop::Result {
    bool stored = false;
    std::optional<QString> failure;
    // The history could not be written (a full disk, a folder taken away): unlike a copy that
    // is too large or excluded, the user must hear of it.
    bool unwritten = false;
};

CaptureLoop::CaptureLoop(Platform::Pasteboard& pasteboard, Platform::Workspace& workspace,
    Platform::Clock& clock, ClipAppModel& model)
    : m_pasteboard(pasteboard)
    , m_workspace(workspace)
    , m_clock(clock)
    , m_model(model)
    , m_worker(std::make_unique<Platform::SerialQueue>(QStringLiteral("dev.larkwen.stashwell.capture")))
{
}

CaptureLoop::~CaptureLoop()
{
    m_worker.reset();
}

void CaptureLoop::sync(bool wanted)
{
    const CaptureGate::State before = m_gate->state();
    const CaptureGate::State now = m_gate->set(wanted);
    // Whatever the pasteboard holds when recording starts (or starts again) is never recorded;
    // only later copies are. News that leaves the gate as it was (a session that was already
    // active, a setting beside it) must not pass over a copy not yet taken.
    if (now.generation != before.generation)
        qCDebug(lcCapture) << (now.enabled ? "Capture is on: only later copies are recorded"
                                           : "Capture is off");
    if (now.enabled && now.generation != before.generation)
        m_lastChange = m_pasteboard.changeCount();
}

void CaptureLoop::captureIfChanged()
{
    if (!m_model.captureEnabled() || !mayRun() || m_busy)
        return;
    // A copy made while the history is still being opened is read now, while its owner still
    // offers it, and joins the history once it is open.
    const std::shared_ptr<ClipStore> store = m_model.store();
    if (!store && !m_model.isOpening())
        return;
    const std::shared_future<std::shared_ptr<ClipStore>> opened = m_model.openedStore();
    const CaptureGate::State gate = m_gate->state();
    if (!gate.enabled)
        return;
    // Nothing new since the last change handled: a job would only find that out.
    Platform::Pasteboard& pasteboard = m_pasteboard;
    if (m_lastChange && pasteboard.changeCount() == *m_lastChange)
        return;

    m_busy = true;
    std::optional<QString> source;
    if (const auto front = m_workspace.frontmostProcess()) {
        const QString identifier = m_workspace.programIdentifier(*front);
        if (!identifier.isEmpty())
            source = identifier;
    }
    const ClipStoreConfiguration configuration = m_model.configuration();
    const QDateTime now = m_clock.wallNow();
    const std::uint64_t generation = gate.generation;
    const std::optional<qint64> lastChange = m_lastChange;
    const std::shared_ptr<CaptureGate> captureGate = m_gate;
    CaptureLoop* loop = this;

    // The worker is joined before this object goes, so the job may post to it; the post is
    // dropped when the object is gone by then.
    m_worker->post(
        [loop, &pasteboard, captureGate, generation, lastChange, source, configuration, store, opened, now] {
            const qint64 changeCount = pasteboard.changeCount();
            Result result;
            const auto finish = [&] {
                Platform::postTo(loop, [loop, generation, changeCount, result] {
                    loop->finished(generation, changeCount, result);
                });
            };
            if (!captureGate->admits(generation) || (lastChange && *lastChange == changeCount)) {
                finish();
                return;
            }
            std::optional<ClipSnapshot> snapshot;
            try {
                snapshot = ClipPasteboard::snapshot(pasteboard, source, configuration.excludedBundleIDs,
                    configuration.maximumSnapshotBytes, now);
            } catch (const ClipPasteboardFailure& failure) {
                result.failure = failure.message();
                finish();
                return;
            }
            if (!snapshot) {
                qCDebug(lcCapture) << "The clipboard held nothing to record";
                finish();
                return;
            }
            // Waited for here, on the worker, and outside the gate's lock, which the main thread
            // takes: the opening ends within the time its size limit allows.
            const std::shared_ptr<ClipStore> target = store ? store : opened.get();
            if (!target) {
                finish();
                return;
            }
            // The gate's lock is held across the write, so a gate change waits for it and every later
            // job sees the change.
            const bool admitted = captureGate->whileAdmitted(generation, [&] {
                try {
                    result.stored = target->capture(*snapshot, now).has_value();
                    if (!result.stored)
                        qCDebug(lcCapture) << "The history turned the copy away";
                } catch (const ClipStoreFailure& failure) {
                    result.failure = failure.message();
                    result.unwritten = !failure.error() || *failure.error() == ClipStoreError::storageFull;
                }
            });
            if (!admitted)
                qCDebug(lcCapture) << "Capture was switched while a copy was read: it is not recorded";
            finish();
        });
}

void CaptureLoop::finished(std::uint64_t generation, qint64 changeCount, const Result& result)
{
    m_busy = false;
    // A job of an older gate state changes nothing: the synchronisation has set what counts.
    if (!m_gate->admits(generation))
        return;
    // Handled, whatever came of it: a copy that failed is not tried again.
    m_lastChange = changeCount;
    if (result.failure) {
        // Said once at the default level, not at every copy while the disk stays full.
        if (result.unwritten && !m_toldUnwritten)
            qCWarning(lcCapture).noquote() << "Copies are not being recorded:" << *result.failure;
        else
            qCDebug(lcCapture) << "A copy was not recorded:" << *result.failure;
        m_toldUnwritten = m_toldUnwritten || result.unwritten;
        m_model.setStatus(*result.failure);
        captureIfChanged();
        return;
    }
    m_toldUnwritten = false;
    if (result.stored) {
        qCDebug(lcCapture) << "Recorded a copy";
        onRecorded();
    }
    // A copy made while this one was read was announced while the job was busy.
    captureIfChanged();
}

} // namespace Stashwell
