// The dictation program's side of the family link: what it does when the broker grants or
// revokes the mouse hold, when the siblings come and go, when the clipboard program answers a
// chooser or reactions request, and when the machine sleeps or the session changes; whether it
// is ready for the hold; and the check for an older screenshot program.
#include "Family/SystemHoldExclusions.h"
#include "Family/TovrenFamilyRuntime.h"
#include "Platform/Permissions.h"
#include "Platform/ProgramPresence.h"
#include "Platform/SleepMonitor.h"
#include "Platform/Workspace.h"
#include "Quillvox/App/AppCoordinator.h"
#include "Quillvox/App/HoldWheel.h"
#include "Quillvox/Models/AppModel.h"
#include "Quillvox/Services/Settings/SettingsStore.h"
#include "Quillvox/Services/System/PermissionCoordinator.h"

#include <QLoggingCategory>

namespace Quillvox {

Q_DECLARE_LOGGING_CATEGORY(lcApp)

namespace {

const QString kLegacySnaprill = QStringLiteral("An older Snaprill is running. Quit it and open the matching "
                                               "Snaprill from Applications to restore the wheel.");

} // namespace

// The hold is wanted only with an active session, accessibility permission and no pause, but a
// running recording outweighs the pause. With the pause on and the capture state at recording the
// answer is still true, and it turns false once that recording ends. A given `trusted` takes the
// place of the stored permission.
bool AppCoordinator::familyReadiness(std::optional<bool> trusted) const
{
    // The published answer: asking the bus here would make the main thread wait for it.
    const bool accessible = trusted.value_or(m_permissions->accessibilityTrusted());
    return m_familySessionActive && accessible
        && (!m_settings->isPaused() || m_model->captureState().is(CaptureState::Case::recording));
}

// Every change that can alter the answer comes through here, so the broker's view and the wheel's
// press decision are renewed together, in that order.
void AppCoordinator::sendReadiness(std::optional<bool> trusted)
{
    m_family->setReady(familyReadiness(trusted));
    m_wheel->refreshPressDecision();
}

// Has to run before the link can deliver anything: the callbacks are set first, then the
// compatibility check, and only then does the link start. Each callback holds a QPointer, so one
// that arrives after the coordinator is gone does nothing or gives a plain answer.
void AppCoordinator::configureFamily()
{
    QPointer<AppCoordinator> self(this);
    m_family->onGrant = [self](std::optional<QPointF>) { return self && self->familyGrant(); };
    // `done` is called on both paths, since the side that revokes learns only through it that the
    // mouse is free.
    m_family->onRevoke = [self](std::function<void()> done) {
        if (self)
            self->familyRevoke(std::move(done));
        else
            done();
    };
    m_family->onShotReady = [self](bool ready) {
        if (!self)
            return;
        self->m_familyShotReady = ready;
        self->m_model->setFamilyScreenshotAvailable(ready);
    };
    m_family->onClipReady = [self](bool ready) {
        if (self)
            self->m_familyClipReady = ready;
    };
    // A repeated equal value stops here, so the wheel hears of the reactions petal only when its
    // availability really flips.
    m_family->onReactionsReady = [self](bool ready) {
        if (!self || ready == self->m_familyReactionsReady)
            return;
        self->m_familyReactionsReady = ready;
        self->m_wheel->siblingPetalsChanged();
    };
    m_family->onReactionsRejected = [self](QUuid session) {
        if (self)
            self->m_wheel->reactionsRejected(session);
    };
    m_family->onClipboardBounds = [self](QUuid session, QRectF bounds) {
        if (self)
            self->m_wheel->chooserBounds(session, bounds);
    };
    m_family->onClipboardCancelled = [self](QUuid session) {
        if (self)
            self->m_wheel->chooserCancelled(session);
    };
    m_family->onDisconnect = [self] {
        if (self)
            self->m_wheel->familyDisconnected();
    };

    // Run once by hand, because the signal reports later changes only and an older program may
    // already be running.
    refreshFamilyCompatibility();
    connect(&m_services.screenshotProgram, &Platform::ProgramPresence::runningChanged, this,
        &AppCoordinator::refreshFamilyCompatibility);

    // The first readiness follows the start; later ones come from the observers and the session
    // handlers.
    m_family->start();
    sendReadiness();

    // The flag is cleared before the broker is told, so a grant already on its way is refused by
    // familyGrant.
    auto inactive = [this] {
        m_familySessionActive = false;
        m_family->setReady(false);
    };
    // Readiness is worked out anew rather than set to true: after a wake the program may still be
    // paused or lack the permission.
    auto active = [this] {
        m_familySessionActive = true;
        sendReadiness();
    };
    connect(&m_services.sleep, &Platform::SleepMonitor::willSleep, this, inactive);
    connect(&m_services.sleep, &Platform::SleepMonitor::sessionResignedActive, this, inactive);
    connect(&m_services.sleep, &Platform::SleepMonitor::didWake, this, active);
    connect(&m_services.sleep, &Platform::SleepMonitor::sessionBecameActive, this, active);
}

// Returns whether the hold was really taken. It is refused while the session is inactive, and also
// reported as false if the mouse can't be watched.
bool AppCoordinator::familyGrant()
{
    if (!m_familySessionActive)
        return false;
    // Set before the watching starts, so that whatever runs during the start already sees the hold
    // as owned.
    m_familyOwnsInput = true;
    const bool started = m_wheel->startWatching();
    qCDebug(lcApp) << (started ? "took the mouse hold" : "could not watch the mouse for the hold");
    return started;
}

// Ownership ends at once, but `done` goes to the wheel, which decides when to call it. It is moved
// away and must not be used here afterwards.
void AppCoordinator::familyRevoke(std::function<void()> done)
{
    qCDebug(lcApp) << "gives the mouse hold back";
    m_familyOwnsInput = false;
    m_wheel->giveBack(std::move(done));
}

// Runs at start-up and at each start or end of the screenshot program. The settings open only when
// the issue is new: none before and an older program now gives true, a second run with it still
// there gives false, and once it has quit the issue is cleared, so its next start opens them
// again.
void AppCoordinator::refreshFamilyCompatibility()
{
    m_legacySnaprill = m_exclusions->legacySnaprillRunning();
    m_wheel->refreshPressDecision();
    // Read before the model is updated below; afterwards the issue would already be set and this
    // could never be true.
    const bool appeared = m_legacySnaprill && !m_model->familyCompatibilityIssue();
    m_model->setFamilyCompatibilityIssue(
        m_legacySnaprill ? std::optional<QString>(kLegacySnaprill) : std::nullopt);
    if (appeared) {
        qCInfo(lcApp).noquote() << kLegacySnaprill;
        openSettings();
    }
}

void AppCoordinator::observeFamilySettings()
{
    // Settings of the hold reach the monitor between gestures, never in the middle of one.
    for (auto changed : { &SettingsStore::triggerButtonChanged, &SettingsStore::holdDurationChanged,
             &SettingsStore::ringDelayChanged, &SettingsStore::stillnessToleranceChanged })
        connect(m_settings.get(), changed, this, [this] { m_wheel->reconfigureWhenFree(); });
    // The capture state is part of readiness, because a paused program is ready only while it
    // records. A reconfiguration left waiting by a gesture or recording gets another try here
    // first.
    connect(m_model.get(), &AppModel::captureStateChanged, this, [this] {
        if (m_wheel->reconfigurePending())
            m_wheel->reconfigureWhenFree();
        else
            sendReadiness();
    });
    connect(m_settings.get(), &SettingsStore::yieldToSystemHoldsChanged, this,
        [this] { m_wheel->refreshPressDecision(); });
    // The press check carries the screens, so it is made again whenever they change.
    SystemHoldExclusions::watchScreens(this, [this] { m_wheel->refreshPressDecision(); });
    for (auto changed : { &SettingsStore::isPausedChanged, &SettingsStore::showInDockChanged,
             &SettingsStore::showInMenuBarChanged })
        connect(m_settings.get(), changed, this, [this] { sendReadiness(); });
    connect(m_permissions.get(), &PermissionCoordinator::canListenForInputChanged, this,
        [this] { sendReadiness(m_permissions->accessibilityTrusted()); });
    // A gained permission has the monitor set up again, while a lost one is passed on as false at
    // once, which makes the readiness false whatever the other conditions say.
    connect(m_permissions.get(), &PermissionCoordinator::accessibilityTrustedChanged, this, [this] {
        if (m_permissions->accessibilityTrusted())
            m_wheel->reconfigureWhenFree();
        else
            sendReadiness(false);
    });
}

} // namespace Quillvox
