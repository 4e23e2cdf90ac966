#include "Snaprill/AppDelegate.h"

#include "Family/FamilyLoginDefault.h"
#include "Family/FamilyUpdater.h"
#include "Family/FirstWindowTurn.h"
#include "Family/GlobalShortcutRule.h"
#include "Family/StatusIconInk.h"
#include "Family/TovrenFamilyRuntime.h"
#include "Platform/DisplayPreferences.h"
#include "Platform/InputState.h"
#include "Platform/KeyMap.h"
#include "Platform/LoginItems.h"
#include "Platform/PanelIcon.h"
#include "Platform/Permissions.h"
#include "Platform/SleepMonitor.h"
#include "Platform/StatusArea.h"
#include "Platform/TypedSettings.h"
#include "Platform/Updater.h"
#include "Snaprill/AppWindows.h"
#include "Snaprill/Model.h"
#include "Snaprill/MouseEngine.h"
#include "Snaprill/RecordingShortcutService.h"
#include "Snaprill/StatusGlyph.h"

#include <QCursor>
#include <QGuiApplication>
#include <QIcon>
#include <QLoggingCategory>
#include <QMenu>
#include <QPalette>
#include <QPixmap>
#include <QPointer>
#include <QScreen>
#include <QWindow>

Q_LOGGING_CATEGORY(lcApp, "dev.larkwen.snaprill.app", QtInfoMsg)

namespace Snaprill {

AppDelegate::AppDelegate(AppServices services, std::optional<QString> familyFolder, QObject* parent)
    : QObject(parent)
    , m_services(services)
    , m_familyFolder(std::move(familyFolder))
    , m_captureShortcutService(std::make_unique<RecordingShortcutService>(services.hotKeys))
    , m_family(std::make_unique<Family::TovrenFamilyRuntime>(
          Family::TovrenFamilyRuntime::Role::shot, m_familyFolder, services.clock, services.peers))
    , m_model(std::make_unique<Model>(
          Model::Services { services.clock, services.defaults, services.familyDefaults, services.notifier,
              services.permissions, services.screens, services.loginItems, services.dialogs, nullptr }))
{
}

AppDelegate::~AppDelegate()
{
    applicationWillTerminate();
    m_status.reset();
    delete m_statusMenu.data();
}

void AppDelegate::applicationDidFinishLaunching()
{
    QPointer<AppDelegate> self(this);
    // The instructions the settings' "Open Settings" shows say why this program asks.
    m_services.permissions.setAccessibilityReason(
        QStringLiteral("Snaprill needs the desktop's accessibility support (assistive technologies) to "
                       "watch for a mouse button held still and to leave holds on other programs' "
                       "controls, such as scroll bars and sliders, to them."));
    // A user who has used the program before keeps the login item as it is.
    const bool existingUser = m_services.defaults.contains(QLatin1String(kCaptureRequestedKey));
    FamilyLoginDefault::apply(
        existingUser, m_services.defaults,
        [self](std::function<void()> resume) {
            if (!self) {
                resume();
                return;
            }
            self->m_model->withLoginItems(
                [](Platform::LoginItems& items) {
                    if (items.status() == Platform::LoginItems::Status::notRegistered)
                        items.registerItem();
                },
                resume);
        },
        [self] {
            if (self)
                self->m_model->refresh();
        });
    m_model->refresh();

    m_family->onGrant = [self](std::optional<QPointF> anchor) { return self && self->grant(anchor); };
    m_family->onRevoke = [self](std::function<void()> done) {
        if (self)
            self->revoke(std::move(done));
        else
            done();
    };

    m_engine = std::make_unique<MouseEngine>(
        MouseEngine::Services { m_services.clock, m_services.events, m_services.input, m_services.screens,
            m_services.pasteboard, m_services.cueSounds, m_services.familyDefaults, m_services.panels,
            m_services.display, m_services.workspace, m_services.accessibility },
        *m_model);
    m_engine->onInputIdle = [self] {
        if (self)
            self->inputIdle();
    };
    m_engine->onExternalSelectionFinished = [self] {
        if (self)
            self->m_family->finishScreenshot();
    };
    m_engine->canArm = [self] { return self && self->m_familyOwnsInput; };

    m_family->start();

    m_captureShortcutService->onPress = [self] {
        if (self)
            self->shortcutPressed();
    };
    m_model->onShortcutChanged = [self] {
        if (self)
            self->shortcutChanged();
    };
    shortcutChanged();

    buildStatusMenu();

    m_model->beginSettingsDialog = [self] {
        if (self)
            self->suspend(RunIntent::Suspension::settingsDialog);
    };
    m_model->endSettingsDialog = [self] {
        if (self)
            self->resume(RunIntent::Suspension::settingsDialog);
    };
    // The engine never turns capture off by itself, so a capture that ends while capture is
    // suspended (the machine went to sleep meanwhile) leaves the user's wish as it was.
    m_engine->onStatus = [self] {
        if (self)
            self->updateStatus();
    };

    observe();
    connect(m_model.get(), &Model::accessibilityChanged, this, &AppDelegate::accessChanged);
    connect(m_model.get(), &Model::screenAccessChanged, this, &AppDelegate::accessChanged);

    m_runIntent.request(m_services.defaults.boolValue(QLatin1String(kCaptureRequestedKey)).value_or(true));
    reconcileRunIntent();
    updateStatus();

    if (!m_services.defaults.boolValue(QLatin1String(kSettingsIntroducedKey)).value_or(false)) {
        // A marker the program sets itself: a damaged settings file is not replaced for it.
        m_services.defaults.setDerivedValue(QLatin1String(kSettingsIntroducedKey), true);
        if (!existingUser) {
            m_firstWindowTurn = std::make_unique<Family::FirstWindowTurn>(m_services.clock, m_familyFolder);
            QPointer<AppDelegate> self(this);
            m_firstWindowTurn->present([self]() -> QWindow* {
                if (!self)
                    return nullptr;
                self->showSettings();
                return self->m_windows ? self->m_windows->shownSettings() : nullptr;
            });
        }
    }
}

void AppDelegate::applicationWillTerminate()
{
    if (m_terminated)
        return;
    m_terminated = true;
    if (m_engine)
        m_engine->stop(false);
    m_captureShortcutService->unregister();
    m_family->stop();
}

// --- the family's input lease ---

bool AppDelegate::grant(std::optional<QPointF> anchor)
{
    if (!m_runIntent.shouldRun() || !m_model->accessibility() || !m_model->screenAccess())
        return false;
    if (!m_engine->start()) {
        // The hold is not ours after all: say so, so that the broker does not grant it again
        // until the user turns capture on anew.
        qCWarning(lcApp) << "The mouse could not be watched; capture is off";
        m_familyOwnsInput = false;
        m_family->setReady(false);
        m_model->setEnabled(false);
        updateStatus();
        return false;
    }
    m_familyOwnsInput = true;
    // The monitor started while the hold was not ours yet: the very next press may start one.
    m_engine->armingChanged();
    qCDebug(lcApp) << "The mouse hold is ours";
    if (anchor)
        m_engine->beginExternalSelection(*anchor);
    return true;
}

void AppDelegate::revoke(std::function<void()> done)
{
    qCDebug(lcApp) << "The family takes the mouse hold back";
    m_familyOwnsInput = false;
    m_engine->armingChanged();
    if (!m_engine->isInputActive()) {
        m_engine->stop(true);
        done();
        return;
    }
    // Let go once the gesture, selection or capture is over. A completion parked before is
    // answered now; the family ignores it, as this newer revoke supersedes it.
    if (auto earlier = std::exchange(m_releaseFamilyLease, std::move(done)))
        earlier();
}

void AppDelegate::inputIdle()
{
    if (m_engine->isInputActive() || !m_releaseFamilyLease)
        return;
    auto done = std::exchange(m_releaseFamilyLease, nullptr);
    m_engine->stop(true);
    done();
}

// --- the capture shortcut ---

void AppDelegate::shortcutPressed()
{
    if (!m_model->enabled() || m_engine->isInputActive())
        return;
    const QPointF pointer = m_services.input.pointerLocation();
    if (m_familyOwnsInput)
        m_engine->beginExternalSelection(pointer);
    else
        m_family->requestScreenshot(pointer);
}

void AppDelegate::shortcutChanged()
{
    // While a new shortcut is being recorded no shortcut is live, so its keys reach the recorder.
    if (m_model->capturingShortcut())
        qCDebug(lcApp) << "Recording a new capture shortcut; none is live meanwhile";
    const std::optional<RecordingShortcut> shortcut
        = m_model->capturingShortcut() ? std::nullopt : m_model->captureShortcut();
    // A stored key without Ctrl, Alt or Super would be taken from all typing: it is not grabbed,
    // and the settings say why.
    if (shortcut) {
        if (auto refusal = Family::GlobalShortcutRule::refusal(shortcut->keyCode, shortcut->modifiers)) {
            m_captureShortcutService->unregister();
            m_model->setShortcutError(refusal);
            return;
        }
    }
    m_model->setShortcutError(m_captureShortcutService->configure(shortcut));
}

// --- the run intent ---

void AppDelegate::reconcileRunIntent()
{
    if (!m_runIntent.shouldRun()) {
        m_family->setReady(false);
        return;
    }
    m_model->refresh();
    if (m_model->ready()) {
        m_family->setReady(true);
        m_model->setEnabled(true);
        m_model->diagnostics().record(DiagnosticLog::Event::resumed);
    } else {
        m_family->setReady(false);
    }
    updateStatus();
}

void AppDelegate::accessChanged()
{
    if (m_terminated || !m_runIntent.shouldRun())
        return;
    if (m_model->ready()) {
        m_family->setReady(true);
        if (!m_model->enabled()) {
            m_model->setEnabled(true);
            m_model->diagnostics().record(DiagnosticLog::Event::resumed);
        }
    } else {
        // Not ready: the family takes the hold back; capture resumes as soon as access returns.
        m_family->setReady(false);
    }
    updateStatus();
}

void AppDelegate::toggle()
{
    m_model->refresh();
    if (m_model->enabled() || m_runIntent.requested) {
        pause();
    } else if (m_model->ready()) {
        m_services.defaults.setValue(QLatin1String(kCaptureRequestedKey), true);
        m_runIntent.request(true);
        reconcileRunIntent();
    } else {
        showSettings();
    }
}

void AppDelegate::pause()
{
    m_services.defaults.setValue(QLatin1String(kCaptureRequestedKey), false);
    m_model->diagnostics().record(DiagnosticLog::Event::paused);
    m_runIntent.request(false);
    m_engine->stop(false);
    m_family->setReady(false);
    m_model->setEnabled(false);
    updateStatus();
}

void AppDelegate::suspend(RunIntent::Suspension suspension)
{
    m_model->diagnostics().record(DiagnosticLog::Event::suspended);
    m_runIntent.suspend(suspension);
    m_engine->stop(false);
    m_family->setReady(false);
    m_model->setEnabled(false);
    updateStatus();
}

void AppDelegate::resume(RunIntent::Suspension suspension)
{
    m_runIntent.resume(suspension);
    reconcileRunIntent();
}

bool AppDelegate::settingsWaitTheirTurn() const
{
    return m_firstWindowTurn && m_firstWindowTurn->isWaiting();
}

void AppDelegate::showSettings()
{
    m_model->refresh();
    if (m_windows)
        m_windows->showSettings();
}

void AppDelegate::showDiagnostics()
{
    if (m_windows)
        m_windows->showDiagnostics();
}

void AppDelegate::quitApp()
{
    onQuit();
}

// --- the status item ---

QString AppDelegate::statusToolTip() const
{
    return m_model->enabled() ? QStringLiteral("Snaprill — Ready") : QStringLiteral("Snaprill — Paused");
}

void AppDelegate::updateStatus()
{
    if (m_toggleItem)
        m_toggleItem->setText(m_model->enabled() || m_runIntent.requested
                ? QStringLiteral("Pause Snaprill")
                : QStringLiteral("Resume Snaprill"));
    if (!m_status)
        return;
    const bool enabled = m_model->enabled();
    m_status->setIcon(
        Family::StatusIconInk::icon([enabled](const QColor& ink) { return StatusGlyph::image(enabled, ink); },
            m_services.display ? m_services.display->prefersDark() : std::nullopt,
            QGuiApplication::palette().color(QPalette::WindowText)));
    m_status->setToolTip(statusToolTip());
}

void AppDelegate::configureUpdates(QAction* item)
{
    // Without an update feed there is nothing to check: the item is out of sight while the
    // family's settings name none.
    Platform::Updater* updater = m_services.updater;
    if (!updater) {
        item->setVisible(false);
        return;
    }
    QPointer<AppDelegate> self(this);
    m_updater = std::make_unique<FamilyUpdater>(
        [self] { return self && self->isBusy(); }, *updater, m_services.clock);
    m_updater->updateMenuItems.append(item);
    connect(item, &QAction::triggered, this, [this] { m_updater->controller().checkForUpdates(); });
    m_updater->followFeed(&m_services.notifier, std::chrono::hours(24));
}

bool AppDelegate::isBusy() const
{
    return m_engine && m_engine->isInputActive();
}

void AppDelegate::buildStatusMenu()
{
    m_statusMenu = new QMenu();
    // No item shows a key: the keys of a status menu never reach the program, whose menu opens
    // from a panel it does not own, so a key beside an item would promise what never happens.
    auto add = [this](const QString& title, void (AppDelegate::*action)()) {
        QAction* item = m_statusMenu->addAction(title);
        if (action)
            connect(item, &QAction::triggered, this, action);
        return item;
    };
    m_toggleItem = add(QStringLiteral("Enable Snaprill"), &AppDelegate::toggle);
    QAction* settings = add(QStringLiteral("Settings…"), &AppDelegate::showSettings);
    QAction* diagnostics = add(QStringLiteral("Beta diagnostics…"), &AppDelegate::showDiagnostics);
    m_statusMenu->addSeparator();
    QAction* updates = add(FamilyUpdater::checkTitle(), nullptr);
    add(QStringLiteral("Quit Snaprill"), &AppDelegate::quitApp);
    configureUpdates(updates);
    settings->setVisible(m_windows);
    diagnostics->setVisible(m_windows);

    if (m_services.statusArea)
        m_status = m_services.statusArea->makeIcon();
    if (m_status) {
        m_status->setMenu(m_statusMenu);
        // A click on the icon opens the menu, as a right click does.
        connect(m_status.get(), &Platform::PanelIcon::clicked, this, [this] {
            if (m_statusMenu)
                m_statusMenu->popup(QCursor::pos());
        });
    }
    updateStatus();
    if (m_services.display)
        connect(m_services.display, &Platform::DisplayPreferences::changed, this, &AppDelegate::updateStatus);
    if (m_status)
        m_status->setVisible(true);

    // Without a status area the icon and its menu are nowhere to be seen: say once how the
    // program is reached instead.
    if (m_services.statusArea)
        m_services.statusArea->askShown(this, [this](bool shown) {
            if (!shown)
                sayUnseen();
        });
}

void AppDelegate::sayUnseen()
{
    const auto& shortcut = m_model->captureShortcut();
    qCWarning(lcApp).noquote() << QStringLiteral(
        "Snaprill is running without a panel icon: this desktop has no status area. "
        "Hold the mouse still, then drag, to take a screenshot%1.")
                                      .arg(shortcut ? QStringLiteral("; %1 starts one from the keyboard")
                                                          .arg(Platform::KeyMap::label(
                                                              shortcut->modifiers, shortcut->displayKey))
                                                    : QString());
}

// --- the desktop's news ---

void AppDelegate::observe()
{
    Platform::SleepMonitor& sleep = m_services.sleep;
    connect(
        &sleep, &Platform::SleepMonitor::willSleep, this, [this] { suspend(RunIntent::Suspension::sleep); });
    connect(&sleep, &Platform::SleepMonitor::didWake, this, [this] { resume(RunIntent::Suspension::sleep); });
    connect(&sleep, &Platform::SleepMonitor::sessionResignedActive, this,
        [this] { suspend(RunIntent::Suspension::inactiveSession); });
    connect(&sleep, &Platform::SleepMonitor::sessionBecameActive, this,
        [this] { resume(RunIntent::Suspension::inactiveSession); });

    // A screen that comes, goes or changes ends any hold or selection: the overlay was made for
    // the screens as they were.
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!app)
        return;
    const auto screensChanged = [this] {
        if (m_engine)
            m_engine->cancel();
    };
    const auto watch = [this, screensChanged](QScreen* screen) {
        connect(screen, &QScreen::geometryChanged, this, screensChanged);
        connect(screen, &QScreen::availableGeometryChanged, this, screensChanged);
    };
    for (QScreen* screen : QGuiApplication::screens())
        watch(screen);
    connect(app, &QGuiApplication::screenAdded, this, [watch, screensChanged](QScreen* screen) {
        watch(screen);
        screensChanged();
    });
    connect(app, &QGuiApplication::screenRemoved, this, screensChanged);
    connect(app, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            m_model->refresh();
    });
}

} // namespace Snaprill
