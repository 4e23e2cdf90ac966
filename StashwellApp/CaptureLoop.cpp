#include "Family/TovrenFamilyRuntime.h"
#include "Platform/Accessibility.h"
#include "Platform/Clock.h"
#include "Platform/MainThread.h"
#include "Platform/Pasteboard.h"
#include "Platform/SerialQueue.h"
#include "Platform/Workspace.h"
#include "StashwellApp/AppController.h"
#include "StashwellApp/ChooserPanel.h"
#include "StashwellApp/ClipAppModel.h"
#include "StashwellCore/ClipPasteboard.h"
#include "StashwellCore/ClipStore.h"
#include "StashwellCore/ClipStoreError.h"

#include <QLoggingCategory>

namespace Stashwell {

Q_LOGGING_CATEGORY(lcCapture, "dev.larkwen.stashwell.capture", QtInfoMsg)

// What one capture job comes back with: whether a record was stored, or why it failed.
struct AppController::CaptureResult {
    bool stored = false;
    std::optional<QString> failure;
    // The history could not be written (a full disk, a folder taken away): unlike a copy that
    // is too large or excluded, the user must hear of it.
    bool unwritten = false;
};

void AppController::syncCaptureGate()
{
    const bool wanted
        = m_model->captureEnabled() && !m_sleeping && m_sessionActive && !m_screenLocked && !m_options.demo;
    m_captureGate->set(wanted);
    // Whatever the pasteboard holds now is never recorded; only later copies are.
    m_lastChange = m_services.pasteboard.changeCount();
}

bool AppController::readyForHold() const
{
    return m_model->accessReady() && !m_sleeping && m_sessionActive && !m_screenLocked;
}

void AppController::accessTrustChanged(bool trusted)
{
    m_model->setAccessReady(trusted);
    refreshReadiness();
}

void AppController::refreshReadiness()
{
    // The family hears whether the hold may come here, and whether the reactions may.
    syncReactionAvailability();
    if (m_family)
        m_family->setReady(readyForHold() && m_monitor);
    // Trust, sleep, the session and the lock decide presses too.
    pressDecisionChanged();
}

void AppController::tick()
{
    refreshReadiness();
    readHoldTimings();
    captureIfChanged();
}

void AppController::captureIfChanged()
{
    if (!m_model->captureEnabled() || m_sleeping || !m_sessionActive || m_screenLocked || m_captureBusy)
        return;
    const std::shared_ptr<ClipStore> store = m_model->store();
    if (!store)
        return;
    const CaptureGate::State gate = m_captureGate->state();
    if (!gate.enabled)
        return;
    // Nothing new since the last change handled: a job would only find that out.
    Platform::Pasteboard& pasteboard = m_services.pasteboard;
    if (m_lastChange && pasteboard.changeCount() == *m_lastChange)
        return;

    m_captureBusy = true;
    std::optional<QString> source;
    if (const auto front = m_services.workspace.frontmostProcess()) {
        const QString identifier = m_services.workspace.programIdentifier(*front);
        if (!identifier.isEmpty())
            source = identifier;
    }
    const ClipStoreConfiguration configuration = m_model->configuration();
    const QDateTime now = m_services.clock.wallNow();
    const std::uint64_t generation = gate.generation;
    const std::optional<qint64> lastChange = m_lastChange;
    const std::shared_ptr<CaptureGate> captureGate = m_captureGate;
    AppController* controller = this;

    // The worker is joined before this object goes, so the job may post to it; the post is
    // dropped when the object is gone by then.
    m_worker->post(
        [controller, &pasteboard, captureGate, generation, lastChange, source, configuration, store, now] {
            const qint64 changeCount = pasteboard.changeCount();
            CaptureResult result;
            const auto finish = [&] {
                Platform::postTo(controller, [controller, generation, changeCount, result] {
                    controller->captureFinished(generation, changeCount, result);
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
                finish();
                return;
            }
            // The gate's lock is held across the write, so a gate change waits for it and every later
            // job sees the change.
            captureGate->whileAdmitted(generation, [&] {
                try {
                    result.stored = store->capture(*snapshot, now).has_value();
                } catch (const ClipStoreFailure& failure) {
                    result.failure = failure.message();
                    result.unwritten = !failure.error() || *failure.error() == ClipStoreError::storageFull;
                }
            });
            finish();
        });
}

void AppController::captureFinished(std::uint64_t generation, qint64 changeCount, const CaptureResult& result)
{
    m_captureBusy = false;
    // A job of an older gate state changes nothing: the synchronisation has set what counts.
    if (!m_captureGate->admits(generation))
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
        m_model->setStatus(*result.failure);
        captureIfChanged();
        return;
    }
    m_toldUnwritten = false;
    if (result.stored) {
        qCDebug(lcCapture) << "Recorded a copy";
        if (m_model->mode() == ClipChooserMode::latched && m_chooser && m_chooser->isVisible())
            m_model->refresh();
    }
    // A copy made while this one was read was announced while the job was busy.
    captureIfChanged();
}

} // namespace Stashwell
