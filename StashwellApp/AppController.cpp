#include "StashwellApp/AppController.h"

#include "Family/FamilyLoginDefault.h"
#include "Family/FirstWindowTurn.h"
#include "Family/MouseGestureMonitor.h"
#include "Family/SystemHoldExclusions.h"
#include "Family/TovrenFamilyRuntime.h"
#include "Platform/Clock.h"
#include "Platform/HotKeyCenter.h"
#include "Platform/LoginItems.h"
#include "Platform/MainThread.h"
#include "Platform/Notifier.h"
#include "Platform/Pasteboard.h"
#include "Platform/SerialQueue.h"
#include "Platform/SleepMonitor.h"
#include "Platform/StatusArea.h"
#include "Platform/TypedSettings.h"
#include "StashwellApp/ChooserPanel.h"
#include "StashwellApp/ChooserRoot.h"
#include "StashwellApp/ClipAppModel.h"
#include "StashwellApp/ClipShortcut.h"
#include "StashwellApp/ClipWheelPanel.h"
#include "StashwellApp/DemoClips.h"
#include "StashwellApp/PasteDispatcher.h"
#include "StashwellApp/ReactionController.h"
#include "StashwellApp/ReactionRoot.h"
#include "StashwellApp/ReactionsPanel.h"
#include "StashwellApp/ReactionsShortcut.h"
#include "StashwellApp/ReactionsShortcutRoot.h"
#include "StashwellApp/ScreenLookup.h"
#include "StashwellApp/SettingsRoot.h"
#include "StashwellApp/StatusMenu.h"
#include "StashwellApp/WelcomeRoot.h"
#include "StashwellCore/ReactionStore.h"

#include <QGuiApplication>
#include <QLoggingCategory>
#include <QScreen>
#include <QWindow>
#include <utility>

namespace Stashwell {

Q_LOGGING_CATEGORY(lcApp, "dev.larkwen.stashwell.app", QtInfoMsg)

namespace {

const QString kShortcutUnavailable = QStringLiteral("Shortcut unavailable. Open Stashwell from the panel.");

} // namespace

QList<ScreenArea> ScreenArea::current()
{
    QList<ScreenArea> areas;
    for (QScreen* screen : QGuiApplication::screens())
        areas.append({ QRectF(screen->geometry()), QRectF(screen->availableGeometry()), screen->name() });
    return areas;
}

void ScreenArea::watch(QObject* context, const std::function<void()>& changed)
{
    SystemHoldExclusions::watchScreens(context, changed);
}

AppController::AppController(AppServices services, AppOptions options, QObject* parent)
    : QObject(parent)
    , m_services(std::move(services))
    , m_options(std::move(options))
{
    m_shortcut = std::make_unique<ClipShortcut>(m_services.hotKeys);
    m_paste = std::make_unique<PasteDispatcher>(
        m_services.accessibility, m_services.workspace, m_services.input, m_services.keys, m_services.clock);
    m_desktopWorker
        = std::make_unique<Platform::SerialQueue>(QStringLiteral("dev.larkwen.stashwell.desktop"));
    m_accessibilityQueue = Platform::accessibilityQueue();
    m_paste->setQueue(m_services.asksOffMainThread ? m_accessibilityQueue : nullptr);
    m_targets = std::make_unique<PasteTargets>(m_services.workspace, m_services.accessibility,
        m_services.asksOffMainThread ? m_accessibilityQueue : nullptr);
    // The model opens the history; the program has made sure no other copy of it runs.
    m_model = std::make_unique<ClipAppModel>(
        ClipAppModelServices { m_services.clock, m_services.defaults, m_services.programs,
            m_services.accessibility, m_services.loginItems, m_services.familyDefaults,
            m_options.beforeHistoryOpening },
        m_options.demo ? std::optional<QString>(DemoClips::folder()) : m_options.dataRoot);
    ChooserSession::Links chooser;
    chooser.choose = [this](const QString& id, bool plain) { m_pasteFlow->choose(id, plain); };
    chooser.showDetail = [this](const QString& id, bool editing) { m_windows->showDetail(id, editing); };
    chooser.showSettings = [this] { m_windows->showSettings(); };
    chooser.opening = [this] {
        m_reactions->dismiss();
        m_targets->take();
    };
    chooser.dismissing = [this] {
        // A paste that has not written yet is voided.
        m_pasteFlow->cancel();
        // A persistent reactions panel stays while the desktop is usable; any other closes.
        const bool keepReactions = m_reactions->isPersistent() && m_presence.usable();
        if (!keepReactions)
            m_reactions->dismiss();
    };
    chooser.dismissed = [this] { m_holdWheel->closeWheel(); };
    chooser.exposed = [this] { m_holdWheel->renderWheel(); };
    chooser.pressDecisionChanged = [this] { m_holdWheel->pressDecisionChanged(); };
    chooser.prepared = [this](const QUuid& session, const QRectF& bounds) {
        m_familyLink->clipboardPrepared(session, bounds);
    };
    chooser.wheelDiameter = [this] { return m_holdWheel->wheelDiameter; };
    chooser.wheelOffset = [this] { return m_holdWheel->visualCenterOffset; };
    m_chooserSession = std::make_unique<ChooserSession>(m_services, *m_model, std::move(chooser));
    PasteFlow::Links choices;
    choices.resignChooserKey = [this] {
        if (ChooserPanel* panel = m_chooserSession->chooser())
            panel->resignKey();
    };
    choices.dismiss = [this] { m_chooserSession->dismiss(); };
    // The held chooser comes back as a latched one that pastes into the same place.
    choices.reopenFor = [this](const std::optional<PasteTarget>& destination) {
        m_chooserSession->openChooser();
        m_targets->assign(destination);
    };
    choices.reactions = [this] { return m_reactions->controller(); };
    choices.clipReader = [this]() -> Platform::SerialQueue& { return clipReader(); };
    m_pasteFlow = std::make_unique<PasteFlow>(
        m_services, m_options.demo, *m_model, *m_paste, *m_targets, std::move(choices));
    ReactionsLink::Links reactions;
    reactions.dismissChooser = [this] { m_chooserSession->dismiss(); };
    reactions.pressDecisionChanged = [this] { m_holdWheel->pressDecisionChanged(); };
    reactions.screenAt = [this](QPointF point) { return screenAt(m_services.screens(), point); };
    reactions.wheelDiameter = [this] { return m_holdWheel->wheelDiameter; };
    reactions.usable = [this] { return m_presence.usable(); };
    reactions.offerChanged = [this] { m_holdWheel->cancelCurrentGesture(); };
    reactions.announce = [this](bool available) { m_familyLink->announceReactions(available); };
    reactions.cancelSession = [this](const QUuid& session) { m_familyLink->cancelClipboard(session); };
    reactions.prepared = [this](const QUuid& session, const QRectF& bounds) {
        m_familyLink->clipboardPrepared(session, bounds);
    };
    reactions.isLocalSession = [this](const QUuid& session) {
        const std::optional<QUuid>& local = m_holdWheel->localReactionSession;
        return local && *local == session;
    };
    reactions.write = [this](const ClipSnapshot& snapshot) { return m_pasteFlow->write(snapshot, false); };
    m_reactions = std::make_unique<ReactionsLink>(
        m_services, m_options, *m_model, *m_paste, *m_targets, std::move(reactions));
    HoldWheel::Links wheel;
    wheel.canArm = [this] { return canArm(); };
    wheel.shotReady = [this] { return m_familyLink->shotReady(); };
    wheel.usable = [this] { return m_presence.usable(); };
    wheel.requestScreenshot = [this](QPointF anchor) { m_familyLink->requestScreenshot(anchor); };
    wheel.cancelForwarded = [this](const QUuid& session) { m_familyLink->cancelForwarded(session); };
    wheel.showSettings = [this] { m_windows->showSettings(); };
    wheel.disarmed = [this] { m_familyLink->revokeAfterGesture(); };
    m_holdWheel = std::make_unique<HoldWheel>(m_services, m_accessibilityQueue, *m_model, *m_chooserSession,
        *m_reactions, *m_targets, std::move(wheel));
    FamilyLink::Links family;
    family.canTakeHold = [this] { return m_model->accessReady() && m_holdWheel->holdMonitor(); };
    family.startWatching = [this] { return m_holdWheel->startWatching(); };
    family.stopWatching = [this] { m_holdWheel->stopWatching(); };
    family.gestureActive = [this] { return m_holdWheel->isGestureActive(); };
    family.pressDecisionChanged = [this] { m_holdWheel->pressDecisionChanged(); };
    family.dismiss = [this] { m_chooserSession->dismiss(); };
    family.reactionsWanted = [this] { return m_model->reactionsEnabled() && m_presence.usable(); };
    family.showReactions = [this](QPointF point, const std::optional<PasteTarget>& destination) {
        m_reactions->show(point, destination, false);
    };
    family.clipSession = [this](const Family::ClipboardEvent& event) { m_holdWheel->receive(event); };
    family.forgetLocalSession = [this](const QUuid& session) {
        std::optional<QUuid>& local = m_holdWheel->localReactionSession;
        if (!local || *local != session)
            return false;
        local.reset();
        return true;
    };
    m_familyLink = std::make_unique<FamilyLink>(m_services, std::move(family));
    ClipWindows::Links links;
    links.openChooser = [this] { m_chooserSession->openChooser(); };
    links.clearScreen = [this] {
        m_reactions->dismiss();
        m_chooserSession->dismiss();
    };
    links.write
        = [this](const ClipSnapshot& snapshot, bool plain) { return m_pasteFlow->write(snapshot, plain); };
    links.visibleChooser
        = [this] { return m_chooserSession->isOpen() ? m_chooserSession->chooser() : nullptr; };
    links.chooserHeld = [this] { return m_chooserSession->isHeld(); };
    links.clipReader = [this]() -> Platform::SerialQueue& { return clipReader(); };
    m_windows = std::make_unique<ClipWindows>(
        m_services, m_options.demo, *m_model, *m_shortcut, *m_desktopWorker, std::move(links));
    m_capture = std::make_unique<CaptureLoop>(
        m_services.pasteboard, m_services.workspace, m_services.clock, *m_model);
    m_capture->mayRun = [this] { return m_presence.usable(); };
    // A latched chooser on screen shows the new copy at once.
    m_capture->onRecorded = [this] {
        if (m_model->mode() == ClipChooserMode::latched && m_chooserSession->isOpen())
            m_model->refresh();
    };
    // A chooser opened while the history was still being read shows its clips once they are in.
    connect(m_model.get(), &ClipAppModel::historyOpened, this, [this] {
        if (m_chooserSession->isOpen())
            m_model->refresh();
        else
            QMetaObject::invokeMethod(
                m_chooserSession.get(), &ChooserSession::rehearse, Qt::QueuedConnection);
    });
}

AppController::~AppController()
{
    stop();
    // Jobs still queued finish against the pasteboard and the store before anything goes; their
    // results find no controller and are dropped.
    m_capture.reset();
    m_desktopWorker.reset();
    // The hold's checks share the accessibility queue; what is queued there finishes first.
    m_holdWheel->closeMonitor();
    m_accessibilityQueue->drain();
    m_accessibilityQueue.reset();
    m_menu.reset();
}

void AppController::start()
{
    if (m_started)
        return;
    m_started = true;
    QPointer<AppController> self(this);
    Platform::TypedSettings& defaults = m_services.defaults;

    if (!m_options.demo)
        applyLoginDefault();

    setupMenu();

    m_shortcut->action = [self] {
        if (!self)
            return;
        qCDebug(lcApp) << "The chooser's shortcut was pressed";
        self->m_chooserSession->openChooser();
    };
    const std::uint32_t keyCode
        = ClipShortcut::storedCode(defaults, ClipShortcut::kKeyKey, ClipShortcut::kDefaultKeyCode);
    const std::uint32_t modifiers
        = ClipShortcut::storedCode(defaults, ClipShortcut::kModifiersKey, ClipShortcut::kDefaultModifiers);
    if (!m_shortcut->registerShortcut(keyCode, modifiers))
        m_model->setStatus(kShortcutUnavailable);
    // The stored label is written in the Mac's symbols; this desktop names the keys its own way.
    m_model->setShortcutLabel(ClipShortcut::label(modifiers, m_model->shortcutLabel()));
    // Without a status area the icon and its menu are nowhere to be seen: say once how the
    // program is reached instead.
    if (m_menu && m_services.statusArea)
        m_services.statusArea->askShown(this, [this](bool shown) {
            if (!shown)
                qCWarning(lcApp).noquote()
                    << QStringLiteral(
                           "Stashwell is running without a panel icon: this desktop has no status area. "
                           "%1 opens the clipboard history.")
                           .arg(m_model->shortcutLabel().isEmpty() ? QStringLiteral("Its shortcut")
                                                                   : m_model->shortcutLabel());
        });
    if (!m_options.demo)
        m_familyLink->open();
    if (!m_options.demo)
        m_holdWheel->open();
    setupReactions();

    m_model->changed = [self] {
        if (!self)
            return;
        self->syncCaptureGate();
        self->m_reactions->syncAvailability();
        if (self->m_menu)
            self->m_menu->retitlePauseItem();
    };
    syncCaptureGate();
    observePower();
    m_familyLink->start(m_reactions->isAvailable());

    if (m_options.demo) {
        m_model->whenOpened(this, [this] {
            DemoClips::load(*m_model, m_services.clock);
            m_chooserSession->openChooser();
        });
        return;
    }
    // Nothing here is looked at again and again: each thing the program follows says when it
    // changed. A copy is taken as soon as the clipboard announces it (on the announcing thread,
    // handed over to this one), trust and the shared hold timings as their changes are announced,
    // and readiness whenever trust or the session changes.
    CaptureLoop* capture = m_capture.get();
    m_services.pasteboard.setChangeHandler(
        [capture] { Platform::postTo(capture, [capture] { capture->captureIfChanged(); }); });
    m_services.accessibility.followTrust([self](bool trusted) {
        if (!self)
            return;
        self->m_trustAnswered = true;
        self->accessTrustChanged(trusted);
        if (std::exchange(self->m_welcomeAwaitsTrust, false))
            self->m_windows->showWelcome(/*inTurn=*/true);
    });
    tick();
    warmFirstOpen();
    // A new user meets the welcome window, which switches capture on. It shows the access state
    // as it is, so it waits for the desktop's first answer about trust (which always comes: an
    // unanswered question counts as not trusted).
    if (!defaults.boolValue(QString::fromLatin1(ClipWindows::kWelcomeCompleteKey)).value_or(false)) {
        if (m_trustAnswered)
            m_windows->showWelcome(/*inTurn=*/true);
        else
            m_welcomeAwaitsTrust = true;
    }
}

Platform::SerialQueue& AppController::clipReader()
{
    // Made at the first read: a program that only waits in the panel needs no such thread.
    if (!m_clipReader)
        m_clipReader
            = std::make_unique<Platform::SerialQueue>(QStringLiteral("dev.larkwen.stashwell.detail"));
    return *m_clipReader;
}

void AppController::syncCaptureGate()
{
    if (m_capture)
        m_capture->sync(m_model->captureEnabled() && m_presence.usable() && !m_options.demo);
}

bool AppController::readyForHold() const
{
    return m_model->accessReady() && m_presence.usable();
}

void AppController::accessTrustChanged(bool trusted)
{
    m_model->setAccessReady(trusted);
    refreshReadiness();
}

void AppController::refreshReadiness()
{
    // The family hears whether the hold may come here, and whether the reactions may.
    m_reactions->syncAvailability();
    m_familyLink->setReady(readyForHold() && m_holdWheel->holdMonitor());
    // Trust, sleep, the session and the lock decide presses too.
    m_holdWheel->pressDecisionChanged();
}

void AppController::tick()
{
    refreshReadiness();
    m_holdWheel->readHoldTimings();
    m_capture->captureIfChanged();
}

void AppController::setupReactions()
{
    if (!m_reactions->open()) {
        if (m_menu)
            m_menu->hideReactions();
        return;
    }
    m_windows->setReactions(
        m_reactions->controller(), m_reactions->shortcut(), bool(m_services.makeReactionsPanel));
}

void AppController::warmFirstOpen()
{
    // The chooser's panel and its views are made in a turn of their own once the event loop
    // runs, so that the first shortcut opens it as fast as every later one and the start's own
    // windows are not kept waiting for it.
    QPointer<AppController> self(this);
    QMetaObject::invokeMethod(
        this,
        [self] {
            if (!self || !self->m_chooserSession->ensurePanel())
                return;
            // The history may be open already; otherwise its opening starts the rehearsal.
            QMetaObject::invokeMethod(
                self->m_chooserSession.get(), &ChooserSession::rehearse, Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
    if (!m_services.asksOffMainThread)
        return;
    // The first chooser asks the program in front for its focused field through the accessibility
    // library, whose first use connects to the desktop's accessibility bus and learns its
    // programs: done once now, off the main thread, so that the first open costs what every
    // later one does.
    AppController* controller = this;
    const std::optional<qint64> front = m_services.workspace.frontmostProcess();
    m_accessibilityQueue->post([controller, front] {
        Platform::Accessibility& accessibility = controller->m_services.accessibility;
        if (accessibility.isTrusted() && front)
            accessibility.focusedWindow(*front);
    });
}

void AppController::applyLoginDefault()
{
    // The login item is a file of the desktop's autostart folder: it is read and written on the
    // desktop worker, and the model learns the outcome afterwards. The worker is joined before
    // this object goes, so its jobs may name it; what they post is dropped with it.
    AppController* controller = this;
    const auto readStatus = [controller] {
        controller->m_desktopWorker->post([controller] {
            const bool enabled
                = controller->m_services.loginItems.status() == Platform::LoginItems::Status::enabled;
            Platform::postTo(
                controller, [controller, enabled] { controller->m_model->setOpenAtLogin(enabled); });
        });
    };
    const bool existingUser
        = m_services.defaults.boolValue(QString::fromLatin1(ClipWindows::kWelcomeCompleteKey))
              .value_or(false);
    FamilyLoginDefault::apply(
        existingUser, m_services.defaults,
        [controller](std::function<void()> resume) {
            controller->m_desktopWorker->post([controller, resume] {
                Platform::LoginItems& items = controller->m_services.loginItems;
                if (items.status() == Platform::LoginItems::Status::notRegistered) {
                    if (const auto failed = items.registerItem())
                        qCWarning(lcApp) << "Open at login could not be set up:" << *failed;
                }
                Platform::postTo(controller, resume);
            });
        },
        readStatus);
}

void AppController::stop()
{
    if (!m_started || m_stopped)
        return;
    m_stopped = true;
    // Waits for an announcement being handed over, so none arrives once this object is gone.
    m_services.pasteboard.setChangeHandler({});
    m_services.accessibility.followTrust({});
    // The hold goes back to the family, and the link ends, before anything it drives.
    m_holdWheel->stopWatching();
    m_familyLink->stop();
    m_chooserSession->detachPanel();
    m_chooserSession->dismiss();
}

bool AppController::isBusy() const
{
    // A hold, the wheel or a chooser it opened, an open chooser or reactions panel, a paste.
    if (m_chooserSession->isHeld() || m_chooserSession->sessionID() || m_holdWheel->isGestureActive())
        return true;
    if (m_chooserSession->isOpen() || m_reactions->isShowing())
        return true;
    return m_paste && m_paste->isBusy();
}

void AppController::togglePause()
{
    m_model->setCaptureEnabled(!m_model->captureEnabled());
    if (m_menu)
        m_menu->retitlePauseItem();
}

void AppController::setupMenu()
{
    if (!m_options.statusItem)
        return;
    QPointer<AppController> self(this);
    const auto call = [self](void (AppController::*action)()) {
        return [self, action] {
            if (self)
                (self.data()->*action)();
        };
    };
    StatusMenu::Actions actions;
    actions.open = call(&AppController::menuOpen);
    actions.togglePause = call(&AppController::togglePause);
    actions.toggleReactions = [self] {
        if (self)
            self->m_reactions->toggle();
    };
    actions.reactionsShortcut = [self] {
        if (self)
            self->m_windows->reactionsShortcutInfo();
    };
    if (m_chooserSession->canShowSettings())
        actions.settings = [self] {
            if (self)
                self->m_windows->showSettings();
        };
    actions.quit = call(&AppController::quit);
    actions.isBusy = [self] { return self && self->isBusy(); };
    // The demo never looks for updates.
    m_menu = std::make_unique<StatusMenu>(*m_model, std::move(actions), m_services.display,
        m_services.statusArea, m_options.demo ? nullptr : m_services.updater, m_services.notifier,
        m_services.clock);
}

bool AppController::canArm() const
{
    if (!m_familyLink->ownsInput() || !m_presence.usable())
        return false;
    if (m_chooserSession->isOpen())
        return false;
    // A persistent reactions panel stays beside the user's work; any other one is in the way.
    if (m_reactions->isInTheWay())
        return false;
    return true;
}

void AppController::observePower()
{
    // Each piece of news sets one flag. Leaving a usable state closes the chooser at once; coming
    // back opens the gate again and says the program is ready again.
    const auto follow = [this](bool& flag, bool value, bool leaving) {
        return [this, &flag, value, leaving] {
            flag = value;
            if (leaving) {
                leaveUsableState();
            } else {
                syncCaptureGate();
                refreshReadiness();
            }
        };
    };
    using Monitor = Platform::SleepMonitor;
    Monitor& sleep = m_services.sleep;
    connect(&sleep, &Monitor::willSleep, this, follow(m_presence.sleeping, true, true));
    connect(&sleep, &Monitor::didWake, this, follow(m_presence.sleeping, false, false));
    connect(&sleep, &Monitor::sessionResignedActive, this, follow(m_presence.sessionActive, false, true));
    connect(&sleep, &Monitor::sessionBecameActive, this, follow(m_presence.sessionActive, true, false));
    connect(&sleep, &Monitor::screenLocked, this, follow(m_presence.screenLocked, true, true));
    connect(&sleep, &Monitor::screenUnlocked, this, follow(m_presence.screenLocked, false, false));
}

void AppController::leaveUsableState()
{
    syncCaptureGate();
    m_chooserSession->dismiss();
    // The family learns at once that the hold and the reactions cannot come here.
    refreshReadiness();
}

} // namespace Stashwell
