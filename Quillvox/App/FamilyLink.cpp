/*
 * Joins the family runtime to the mouse hold in both directions. Grants, revocations and the
 * siblings' states come in through callbacks that start() installs, and are passed on to the hold
 * or the model. Outwards goes readiness, computed from the session flag, the accessibility trust,
 * the pause and the capture state, and sent again whenever one of the watched signals reports a
 * change.
 */
#include "Quillvox/App/FamilyLink.h"

#include "Family/SystemHoldExclusions.h"
#include "Family/TovrenFamilyRuntime.h"
#include "Platform/ProgramPresence.h"
#include "Platform/SleepMonitor.h"
#include "Quillvox/Models/AppModel.h"
#include "Quillvox/Services/Settings/SettingsStore.h"
#include "Quillvox/Services/System/PermissionCoordinator.h"

#include <QLoggingCategory>
#include <QPointer>

namespace Quillvox {

Q_DECLARE_LOGGING_CATEGORY(lcApp)

namespace {

const QString kLegacySnaprill = QStringLiteral("An older Snaprill is running. Quit it and open the matching "
                                               "Snaprill from Applications to restore the wheel.");

} // namespace

FamilyLink::FamilyLink(Environment environment, Hold hold, QObject* parent)
    : QObject(parent)
    , m_env(std::move(environment))
    , m_hold(std::move(hold))
    , m_runtime(std::make_unique<Family::TovrenFamilyRuntime>(
          Family::TovrenFamilyRuntime::Role::flow, m_env.folder, m_env.clock, m_env.peers))
{
}

FamilyLink::~FamilyLink() = default;

bool FamilyLink::readiness(std::optional<bool> trusted) const
{
    // The published answer: asking the bus here would make the main thread wait for it.
    const bool accessible = trusted.value_or(m_env.permissions.accessibilityTrusted());
    // A recording outweighs the pause: with trust and an active session, paused while recording
    // gives true, paused and idle gives false. The end of the recording reaches this again through
    // captureStateChanged.
    return m_sessionActive && accessible
        && (!m_env.settings.isPaused() || m_env.model.captureState().is(CaptureState::Case::recording));
}

void FamilyLink::sendReadiness(std::optional<bool> trusted)
{
    // A caller that already knows the trust passes it and overrides the coordinator's value. The
    // press decision is refreshed after the runtime has been told.
    m_runtime->setReady(readiness(trusted));
    m_hold.refreshPressDecision();
}

void FamilyLink::start()
{
    QPointer<FamilyLink> self(this);
    m_runtime->onGrant = [self](std::optional<QPointF>) { return self && self->grant(); };
    // done is called even when the link is gone, so that whoever waits for the hold is not left
    // waiting.
    m_runtime->onRevoke = [self](std::function<void()> done) {
        if (self)
            self->revoke(std::move(done));
        else
            done();
    };
    m_runtime->onShotReady = [self](bool ready) {
        if (!self)
            return;
        self->m_shotReady = ready;
        self->m_env.model.setFamilyScreenshotAvailable(ready);
    };
    m_runtime->onClipReady = [self](bool ready) {
        if (self)
            self->m_clipReady = ready;
    };
    // A repeated value is dropped, so the wheel of a press under way is declared out of date only
    // by a real change.
    m_runtime->onReactionsReady = [self](bool ready) {
        if (!self || ready == self->m_reactionsReady)
            return;
        self->m_reactionsReady = ready;
        self->m_hold.siblingPetalsChanged();
    };

    // Checked once by hand, since the signal reports only later changes.
    refreshCompatibility();
    connect(&m_env.screenshotProgram, &Platform::ProgramPresence::runningChanged, this,
        &FamilyLink::refreshCompatibility);

    // Started after the callbacks are set, so that nothing it reports is missed.
    m_runtime->start();
    sendReadiness();

    auto inactive = [this] {
        m_sessionActive = false;
        m_runtime->setReady(false);
    };
    // Readiness is computed afresh instead of set to true, because the pause or the trust may have
    // changed in the meantime.
    auto active = [this] {
        m_sessionActive = true;
        sendReadiness();
    };
    connect(&m_env.sleep, &Platform::SleepMonitor::willSleep, this, inactive);
    connect(&m_env.sleep, &Platform::SleepMonitor::sessionResignedActive, this, inactive);
    connect(&m_env.sleep, &Platform::SleepMonitor::didWake, this, active);
    connect(&m_env.sleep, &Platform::SleepMonitor::sessionBecameActive, this, active);
}

void FamilyLink::watchSettings()
{
    connect(&m_env.model, &AppModel::captureStateChanged, this, [this] {
        // Hold settings that waited for the gesture take precedence; readiness is sent directly
        // only when none are waiting.
        if (m_hold.reconfigurePending())
            m_hold.reconfigureWhenFree();
        else
            sendReadiness();
    });
    for (auto changed : { &SettingsStore::isPausedChanged, &SettingsStore::showInDockChanged,
             &SettingsStore::showInMenuBarChanged })
        connect(&m_env.settings, changed, this, [this] { sendReadiness(); });
    connect(&m_env.permissions, &PermissionCoordinator::canListenForInputChanged, this,
        [this] { sendReadiness(m_env.permissions.accessibilityTrusted()); });
    // Gained trust leads to the hold being configured again, while lost trust makes readiness
    // false whatever the other conditions are.
    connect(&m_env.permissions, &PermissionCoordinator::accessibilityTrustedChanged, this, [this] {
        if (m_env.permissions.accessibilityTrusted())
            m_hold.reconfigureWhenFree();
        else
            sendReadiness(false);
    });
}

void FamilyLink::stop()
{
    m_runtime->stop();
}

bool FamilyLink::grant()
{
    // A grant that arrives while the session is inactive is refused before anything changes.
    if (!m_sessionActive)
        return false;
    m_ownsInput = true;
    const bool started = m_hold.startWatching();
    qCDebug(lcApp) << (started ? "took the mouse hold" : "could not watch the mouse for the hold");
    return started;
}

void FamilyLink::revoke(std::function<void()> done)
{
    qCDebug(lcApp) << "gives the mouse hold back";
    // Cleared before the hold is let go, so ownsInput() is already false by the time done runs.
    m_ownsInput = false;
    m_hold.giveBack(std::move(done));
}

void FamilyLink::refreshCompatibility()
{
    m_legacySnaprill = m_env.exclusions.legacySnaprillRunning();
    m_hold.refreshPressDecision();
    // Compared before the model is updated, so the settings open once per appearance. A second
    // check while the older program still runs finds the issue set; once the program quits the
    // issue is cleared, and its next start counts as new.
    const bool appeared = m_legacySnaprill && !m_env.model.familyCompatibilityIssue();
    m_env.model.setFamilyCompatibilityIssue(
        m_legacySnaprill ? std::optional<QString>(kLegacySnaprill) : std::nullopt);
    if (appeared) {
        qCInfo(lcApp).noquote() << kLegacySnaprill;
        openSettings();
    }
}

} // namespace Quillvox
