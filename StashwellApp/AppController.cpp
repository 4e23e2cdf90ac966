#include "StashwellApp/AppController.h"

#include "Family/FamilyLoginDefault.h"
#include "Family/FamilyUpdater.h"
#include "Family/FirstWindowTurn.h"
#include "Family/MouseGestureMonitor.h"
#include "Family/StatusIconInk.h"
#include "Family/SystemHoldExclusions.h"
#include "Family/TovrenFamilyRuntime.h"
#include "Platform/Clock.h"
#include "Platform/DisplayPreferences.h"
#include "Platform/HotKeyCenter.h"
#include "Platform/LoginItems.h"
#include "Platform/MainThread.h"
#include "Platform/Notifier.h"
#include "Platform/Pasteboard.h"
#include "Platform/SerialQueue.h"
#include "Platform/SleepMonitor.h"
#include "Platform/TypedSettings.h"
#include "Platform/Updater.h"
#include "StashwellApp/ChooserPanel.h"
#include "StashwellApp/ChooserRoot.h"
#include "StashwellApp/ClipAppModel.h"
#include "StashwellApp/ClipShortcut.h"
#include "StashwellApp/ClipWheelPanel.h"
#include "StashwellApp/PasteDispatcher.h"
#include "StashwellApp/ReactionController.h"
#include "StashwellApp/ReactionRoot.h"
#include "StashwellApp/ReactionsPanel.h"
#include "StashwellApp/ReactionsShortcut.h"
#include "StashwellApp/ReactionsShortcutRoot.h"
#include "StashwellApp/SettingsRoot.h"
#include "StashwellApp/StatusIcon.h"
#include "StashwellApp/WelcomeRoot.h"
#include "StashwellCore/ReactionStore.h"

#include <QCursor>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QMenu>
#include <QPalette>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QWindow>
#include <utility>

namespace Stashwell {

Q_LOGGING_CATEGORY(lcApp, "dev.larkwen.stashwell.app", QtInfoMsg)

namespace {

const QString kShortcutUnavailable = QStringLiteral("Shortcut unavailable. Open Stashwell from the panel.");

} // namespace

std::uint32_t AppController::storedCode(
    Platform::TypedSettings& defaults, const char* key, std::uint32_t fallback)
{
    // A stored key code or mask that is not an unsigned 32-bit number cannot name a key: the
    // default stands in for it, as for a value of another kind.
    const auto value = defaults.intValue(QString::fromLatin1(key));
    if (!value || *value < 0 || *value > qint64(UINT32_MAX))
        return fallback;
    return std::uint32_t(*value);
}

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
    , m_captureGate(std::make_shared<CaptureGate>())
{
    m_shortcut = std::make_unique<ClipShortcut>(m_services.hotKeys);
    m_paste = std::make_unique<PasteDispatcher>(
        m_services.accessibility, m_services.workspace, m_services.input, m_services.keys, m_services.clock);
    m_worker = std::make_unique<Platform::SerialQueue>(QStringLiteral("dev.larkwen.stashwell.capture"));
    m_desktopWorker
        = std::make_unique<Platform::SerialQueue>(QStringLiteral("dev.larkwen.stashwell.desktop"));
    m_accessibilityQueue = Platform::accessibilityQueue();
    m_paste->setQueue(m_services.asksOffMainThread ? m_accessibilityQueue : nullptr);
    // The model opens the history; the program has made sure no other copy of it runs.
    m_model = std::make_unique<ClipAppModel>(
        ClipAppModelServices { m_services.clock, m_services.defaults, m_services.programs,
            m_services.accessibility, m_services.loginItems, m_services.familyDefaults },
        m_options.demo ? std::optional<QString>(demoFolder()) : m_options.dataRoot);
    m_chooserRoot = std::make_unique<ChooserRoot>(*m_model, *this);
}

AppController::~AppController()
{
    stop();
    // Jobs still queued finish against the pasteboard and the store before anything goes; their
    // results find no controller and are dropped.
    m_worker.reset();
    m_desktopWorker.reset();
    // The hold's checks share the accessibility queue; what is queued there finishes first.
    m_monitor.reset();
    m_exclusions.reset();
    m_accessibilityQueue->drain();
    m_accessibilityQueue.reset();
    m_chooser = nullptr;
    m_panel.reset();
    m_monitor.reset();
    m_wheel.reset();
    // The menu and the icon are ours but have no parent (a tray icon cannot take a widget).
    delete m_statusItem;
    delete m_statusMenu;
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
        if (self)
            self->openChooser();
    };
    const std::uint32_t keyCode = storedCode(defaults, kShortcutKeyKey, ClipShortcut::kDefaultKeyCode);
    const std::uint32_t modifiers
        = storedCode(defaults, kShortcutModifiersKey, ClipShortcut::kDefaultModifiers);
    if (!m_shortcut->registerShortcut(keyCode, modifiers))
        m_model->setStatus(kShortcutUnavailable);
    // The stored label is written in the Mac's symbols; this desktop names the keys its own way.
    m_model->setShortcutLabel(ClipShortcut::label(modifiers, m_model->shortcutLabel()));
    connect(m_model.get(), &ClipAppModel::shortcutLabelChanged, this, &AppController::shortcutLabelChanged);
    shortcutLabelChanged();
    // Without a status area the icon and its menu are nowhere to be seen: say once how the
    // program is reached instead.
    if (m_statusItem && !QSystemTrayIcon::isSystemTrayAvailable())
        qCWarning(lcApp).noquote() << QStringLiteral(
            "Stashwell is running without a panel icon: this desktop has no status area. "
            "%1 opens the clipboard history.")
                                          .arg(m_model->shortcutLabel().isEmpty()
                                                  ? QStringLiteral("Its shortcut")
                                                  : m_model->shortcutLabel());
    setupFamily();
    setupMonitor();
    setupReactions();

    m_model->changed = [self] {
        if (!self)
            return;
        self->syncCaptureGate();
        self->syncReactionAvailability();
        self->retitlePauseItem();
    };
    syncCaptureGate();
    observePower();
    if (m_family) {
        m_family->start();
        m_family->setReactionsEnabled(m_reactionWasEnabled);
    }

    if (m_options.demo) {
        loadDemo();
        openChooser();
        return;
    }
    // Nothing here is looked at again and again: each thing the program follows says when it
    // changed. A copy is taken as soon as the clipboard announces it (on the announcing thread,
    // handed over to this one), trust and the shared hold timings as their changes are announced,
    // and readiness whenever trust or the session changes.
    AppController* controller = this;
    m_services.pasteboard.setChangeHandler(
        [controller] { Platform::postTo(controller, [controller] { controller->captureIfChanged(); }); });
    m_services.accessibility.followTrust([self](bool trusted) {
        if (!self)
            return;
        self->m_trustAnswered = true;
        self->accessTrustChanged(trusted);
        if (std::exchange(self->m_welcomeAwaitsTrust, false))
            self->showWelcome(/*inTurn=*/true);
    });
    tick();
    warmFirstOpen();
    // A new user meets the welcome window, which switches capture on. It shows the access state
    // as it is, so it waits for the desktop's first answer about trust (which always comes: an
    // unanswered question counts as not trusted).
    if (!defaults.boolValue(QString::fromLatin1(kWelcomeCompleteKey)).value_or(false)) {
        if (m_trustAnswered)
            showWelcome(/*inTurn=*/true);
        else
            m_welcomeAwaitsTrust = true;
    }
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
            if (self)
                self->ensurePanel();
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
        = m_services.defaults.boolValue(QString::fromLatin1(kWelcomeCompleteKey)).value_or(false);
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
    if (m_monitor)
        m_monitor->stop();
    if (m_family)
        m_family->stop();
    m_ownsInput = false;
    if (m_panel) {
        m_panel->onKey = nullptr;
        m_panel->onFittingSizeChanged = nullptr;
    }
    dismiss();
}

void AppController::configureUpdates()
{
    // Without an update feed there is nothing to check: the item is out of sight while the
    // family's settings name none. The demo never looks for updates.
    Platform::Updater* updater = m_services.updater;
    if (!updater || m_options.demo) {
        m_checkForUpdatesItem->setVisible(false);
        return;
    }
    QPointer<AppController> self(this);
    m_updater = std::make_unique<FamilyUpdater>(
        [self] { return self && self->isBusy(); }, *updater, m_services.clock);
    m_updater->updateMenuItems.append(m_checkForUpdatesItem);
    connect(m_checkForUpdatesItem, &QAction::triggered, this,
        [this] { m_updater->controller().checkForUpdates(); });
    m_updater->followFeed(m_services.notifier, std::chrono::hours(24));
}

bool AppController::isBusy() const
{
    // A hold, the wheel or a chooser it opened, an open chooser or reactions panel, a paste.
    if (m_held || m_sessionID || (m_monitor && m_monitor->isGestureActive()))
        return true;
    if ((m_chooser && m_chooser->isVisible()) || (m_reactionWindow && m_reactionWindow->isVisible()))
        return true;
    return m_paste && m_paste->isBusy();
}

void AppController::setupMenu()
{
    if (!m_options.statusItem)
        return;
    m_statusMenu = new QMenu();
    m_openItem = m_statusMenu->addAction(QStringLiteral("Open Stashwell"));
    connect(m_openItem, &QAction::triggered, this, &AppController::menuOpen);
    m_pauseItem = m_statusMenu->addAction(QString());
    connect(m_pauseItem, &QAction::triggered, this, &AppController::togglePause);
    m_reactionsItem = m_statusMenu->addAction(QStringLiteral("Show / Hide Reactions"));
    connect(m_reactionsItem, &QAction::triggered, this, &AppController::toggleReactions);
    m_reactionsShortcutItem = m_statusMenu->addAction(QStringLiteral("Reactions shortcut…"));
    connect(m_reactionsShortcutItem, &QAction::triggered, this, &AppController::reactionsShortcutInfo);
    if (canShowSettings()) {
        QAction* settingsItem = m_statusMenu->addAction(QStringLiteral("Settings…"));
        connect(settingsItem, &QAction::triggered, this, &AppController::showSettings);
    }
    // No item shows a key: the keys of a status menu never reach the program.
    m_checkForUpdatesItem = m_statusMenu->addAction(FamilyUpdater::checkTitle());
    configureUpdates();
    QAction* quitItem = m_statusMenu->addAction(QStringLiteral("Quit Stashwell"));
    connect(quitItem, &QAction::triggered, this, &AppController::quit);
    retitlePauseItem();

    m_statusItem = new QSystemTrayIcon();
    m_statusItem->setToolTip(QStringLiteral("Stashwell"));
    updateStatusIcon();
    if (m_services.display)
        connect(m_services.display, &Platform::DisplayPreferences::changed, this,
            &AppController::updateStatusIcon);
    m_statusItem->setContextMenu(m_statusMenu);
    // A click on the icon opens the menu, as a right click does.
    connect(
        m_statusItem, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
            if (reason == QSystemTrayIcon::Trigger)
                m_statusMenu->popup(QCursor::pos());
        });
    m_statusItem->show();
}

void AppController::updateStatusIcon()
{
    if (!m_statusItem)
        return;
    m_statusItem->setIcon(
        Family::StatusIconInk::icon([](const QColor& ink) { return StatusIcon::image(ink); },
            m_services.display ? m_services.display->prefersDark() : std::nullopt,
            QGuiApplication::palette().color(QPalette::WindowText)));
}

void AppController::retitlePauseItem()
{
    if (m_pauseItem)
        m_pauseItem->setText(
            m_model->captureEnabled() ? QStringLiteral("Pause capture") : QStringLiteral("Resume capture"));
}

void AppController::shortcutLabelChanged()
{
    // The menu names the shortcut the way menus show a key equivalent.
    if (m_openItem)
        m_openItem->setText(QStringLiteral("Open Stashwell\t") + m_model->shortcutLabel());
}

void AppController::togglePause()
{
    m_model->setCaptureEnabled(!m_model->captureEnabled());
    retitlePauseItem();
}

ChooserPanel* AppController::ensurePanel()
{
    // Made soon after start (warmFirstOpen), or here if the chooser is wanted before that.
    if (!m_panel && m_services.makeChooserPanel) {
        m_panel = m_services.makeChooserPanel(*m_chooserRoot);
        if (m_panel) {
            QPointer<AppController> self(this);
            m_panel->onKey = [self](std::uint32_t keyCode, bool shift) {
                return self && self->handleKey(keyCode, shift);
            };
            m_panel->onFittingSizeChanged = [self] {
                if (self)
                    self->fitChooserToContent();
            };
        }
    }
    return m_panel.get();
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
    connect(&sleep, &Monitor::willSleep, this, follow(m_sleeping, true, true));
    connect(&sleep, &Monitor::didWake, this, follow(m_sleeping, false, false));
    connect(&sleep, &Monitor::sessionResignedActive, this, follow(m_sessionActive, false, true));
    connect(&sleep, &Monitor::sessionBecameActive, this, follow(m_sessionActive, true, false));
    connect(&sleep, &Monitor::screenLocked, this, follow(m_screenLocked, true, true));
    connect(&sleep, &Monitor::screenUnlocked, this, follow(m_screenLocked, false, false));
}

void AppController::leaveUsableState()
{
    syncCaptureGate();
    dismiss();
    // The family learns at once that the hold and the reactions cannot come here.
    refreshReadiness();
}

} // namespace Stashwell
