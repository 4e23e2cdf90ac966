#include "Family/FamilyUpdater.h"
#include "Family/MouseGestureMonitor.h"
#include "Family/StatusIconInk.h"
#include "Platform/DisplayPreferences.h"
#include "Platform/KeyMap.h"
#include "Platform/Updater.h"
#include "Platform/Workspace.h"
#include "Quillvox/App/AppCoordinator.h"
#include "Quillvox/App/MenuHelix.h"
#include "Quillvox/App/OverlayCoordinator.h"
#include "Quillvox/Models/AppModel.h"
#include "Quillvox/Models/Thought.h"
#include "Quillvox/Overlays/RecorderPresentation.h"
#include "Quillvox/Services/Settings/SettingsStore.h"
#include "Quillvox/Services/System/LoginItemController.h"
#include "Quillvox/Store/ThoughtStore.h"

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QIcon>
#include <QLoggingCategory>
#include <QMenu>
#include <QPalette>
#include <QPixmap>
#include <QSystemTrayIcon>

namespace Quillvox {

Q_DECLARE_LOGGING_CATEGORY(lcApp)
QString AppCoordinator::shortVersion()
{
    const QString version = QCoreApplication::applicationVersion();
    return version.isEmpty() ? QStringLiteral("0.3.0") : version;
}

QString AppCoordinator::versionLine(const QString& shortVersion, const QString& buildVersion)
{
    return QStringLiteral("Quillvox %1 (%2) · Alpha")
        .arg(shortVersion.isEmpty() ? QStringLiteral("0.3.0") : shortVersion,
            buildVersion.isEmpty() ? QStringLiteral("4") : buildVersion);
}

void AppCoordinator::configureStatusItem()
{
    m_statusMenu = new QMenu();
    // No item shows a key: the keys of a status menu never reach the program, whose menu opens
    // from a panel it does not own, so a key beside an item would promise what never happens.
    auto add = [this](const QString& title, auto action) {
        QAction* item = m_statusMenu->addAction(title);
        if constexpr (!std::is_same_v<decltype(action), std::nullptr_t>)
            connect(item, &QAction::triggered, this, action);
        return item;
    };
    m_menu.toggleRecording = add(QStringLiteral("Start Recording"), &AppCoordinator::toggleRecording);
    m_menu.togglePill = add(QStringLiteral("Hide Dictation Pill"), &AppCoordinator::togglePill);
    m_menu.togglePaused = add(QStringLiteral("Pause Quillvox"), &AppCoordinator::togglePaused);
    m_statusMenu->addSeparator();
    m_menu.openHistory = add(QStringLiteral("View History"), &AppCoordinator::openHistory);
    m_menu.showFlow = add(QStringLiteral("Show Recent Thoughts"), &AppCoordinator::showFlow);
    m_menu.openSettings = add(QStringLiteral("Settings…"), &AppCoordinator::openSettings);
    m_menu.launchAtLogin = add(QStringLiteral("Open at Login"), &AppCoordinator::toggleLaunchAtLogin);
    m_menu.launchAtLogin->setCheckable(true);
    m_statusMenu->addSeparator();
    m_menu.version
        = add(versionLine(QCoreApplication::applicationVersion(), qApp->property("buildVersion").toString()),
            nullptr);
    m_menu.checkForUpdates = add(QStringLiteral("Check for Updates…"), nullptr);
    m_menu.quit = add(QStringLiteral("Quit Quillvox"), &AppCoordinator::quit);

    // Without panels there is no pill and no Thoughts panel: their items stay out of sight rather
    // than do nothing.
    m_menu.togglePill->setVisible(m_services.overlayHost != nullptr);
    const bool thoughtsPanel = overlays() && overlays()->stackPanel();
    for (QAction* thoughts : { m_menu.openHistory, m_menu.showFlow })
        thoughts->setVisible(thoughtsPanel);
    configureUpdates();

    LoginItemController* loginItem = m_settings->loginItem();
    m_menu.launchAtLogin->setChecked(loginItem->enabled());
    QPointer<QAction> loginAction = m_menu.launchAtLogin;
    connect(loginItem, &LoginItemController::enabledChanged, this, [loginAction, loginItem] {
        if (loginAction)
            loginAction->setChecked(loginItem->enabled());
    });

    connect(m_statusMenu, &QMenu::aboutToShow, this, &AppCoordinator::refreshMenu);

    m_statusItem = new QSystemTrayIcon();
    m_statusItem->setToolTip(QStringLiteral("Quillvox"));
    m_statusItem->setContextMenu(m_statusMenu);
    // A click on the icon opens the menu, as a right click does.
    connect(
        m_statusItem, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
            if (reason == QSystemTrayIcon::Trigger)
                m_statusMenu->popup(QCursor::pos());
        });
    updateStatusIcon();
    connect(
        &m_services.display, &Platform::DisplayPreferences::changed, this, &AppCoordinator::updateStatusIcon);

    // Without a status area the icon and its menu are nowhere to be seen: say once how the
    // program is reached instead.
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        const auto& shortcut = m_settings->recordingShortcut();
        qCWarning(lcApp).noquote() << QStringLiteral(
            "Quillvox is running without a panel icon: this desktop has no status area. %1")
                                          .arg(shortcut
                                                  ? QStringLiteral("Hold %1 to dictate.")
                                                        .arg(Platform::KeyMap::label(
                                                            shortcut->modifiers, shortcut->displayKey))
                                                  : QStringLiteral("Its welcome window sets the shortcut "
                                                                   "that starts a dictation."));
    }
}

void AppCoordinator::refreshMenu()
{
    if (!m_statusMenu)
        return;
    const CaptureState& state = m_model->captureState();
    const bool recordingNow = state.is(CaptureState::Case::recording);
    const bool arming = state.is(CaptureState::Case::arming);
    m_menu.toggleRecording->setText(arming ? QStringLiteral("Cancel Preparation")
            : recordingNow                 ? QStringLiteral("Stop Recording")
                                           : QStringLiteral("Start Recording"));
    m_menu.toggleRecording->setEnabled(
        recordingNow || arming || (!m_settings->isPaused() && !state.is(CaptureState::Case::saving)));
    m_menu.togglePill->setText(overlays() && overlays()->hiddenFromScreen()
            ? QStringLiteral("Show Dictation Pill")
            : QStringLiteral("Hide Dictation Pill"));
    m_menu.showFlow->setText(
        overlays() && m_model->isStackVisible() && overlays()->presentation().libraryExpanded()
            ? QStringLiteral("Hide Recent Thoughts")
            : QStringLiteral("Show Recent Thoughts"));
    m_menu.togglePaused->setText(
        m_settings->isPaused() ? QStringLiteral("Resume Quillvox") : QStringLiteral("Pause Quillvox"));
    LoginItemController* loginItem = m_settings->loginItem();
    m_menu.launchAtLogin->setEnabled(!loginItem->busy() && loginItem->hasStatus());
}

void AppCoordinator::updateStatusIcon()
{
    if (!m_statusItem)
        return;
    const bool recordingNow = m_model->captureState().is(CaptureState::Case::recording);
    m_statusItem->setIcon(Family::StatusIconInk::icon(
        [recordingNow](const QColor& ink) { return MenuHelix::image(recordingNow, ink); },
        m_services.display.prefersDark(), QGuiApplication::palette().color(QPalette::WindowText)));
}

void AppCoordinator::applyVisibility()
{
    // There is no taskbar presence without a window, so "show in the taskbar" changes nothing
    // here; the panel icon follows its setting.
    if (!m_statusItem)
        return;
    m_statusItem->setVisible(m_settings->showInMenuBar());
    m_menu.togglePaused->setText(
        m_settings->isPaused() ? QStringLiteral("Resume Quillvox") : QStringLiteral("Pause Quillvox"));
}

void AppCoordinator::togglePill()
{
    OverlayCoordinator* overlays = this->overlays();
    if (!overlays)
        return;
    if (overlays->hiddenFromScreen())
        overlays->revealPill();
    else
        overlays->hideFromScreen();
}

void AppCoordinator::togglePaused()
{
    m_settings->setIsPaused(!m_settings->isPaused());
}

void AppCoordinator::toggleLaunchAtLogin()
{
    LoginItemController* loginItem = m_settings->loginItem();
    QPointer<AppCoordinator> self(this);
    m_settings->setLaunchAtLogin(!loginItem->enabled(), [self] {
        if (!self)
            return;
        LoginItemController* item = self->m_settings->loginItem();
        self->m_menu.launchAtLogin->setChecked(item->enabled());
        if (item->errorMessage())
            self->m_model->setTransientMessage(item->errorMessage());
    });
}

void AppCoordinator::openHistory()
{
    rememberFrontmostApplication();
    // The history opens inside the Thoughts panel, in its library mode.
    OverlayCoordinator* overlays = this->overlays();
    if (!overlays)
        return;
    overlays->presentation().setLibraryExpanded(true);
    overlays->revealForActivity();
}

void AppCoordinator::showFlow()
{
    if (OverlayCoordinator* overlays = this->overlays())
        overlays->toggleStack();
}

void AppCoordinator::quit()
{
    onQuit();
}

void AppCoordinator::configureUpdates()
{
    // Without an update feed there is nothing to check: the item is out of sight while the
    // family's settings name none.
    Platform::Updater* updater = m_services.updater;
    if (!updater) {
        m_menu.checkForUpdates->setVisible(false);
        return;
    }
    QPointer<AppCoordinator> self(this);
    m_appUpdater = std::make_unique<FamilyUpdater>(
        [self] { return self && self->isBusy(); }, *updater, m_services.clock);
    m_appUpdater->updateMenuItems.append(m_menu.checkForUpdates);
    connect(m_menu.checkForUpdates, &QAction::triggered, this,
        [this] { m_appUpdater->controller().checkForUpdates(); });
    m_appUpdater->followFeed(&m_services.notifier, std::chrono::hours(24));
}

bool AppCoordinator::isBusy() const
{
    // In the middle of a hold or a wheel, or of a chooser the wheel opened.
    if (m_gestureMonitor->isGestureActive() || m_clipboardGesture)
        return true;
    const CaptureState& state = m_model->captureState();
    if (state.is(CaptureState::Case::recording) || state.is(CaptureState::Case::arming)
        || state.is(CaptureState::Case::saving))
        return true;
    for (const Thought& thought : m_store->thoughts()) {
        if (thought.state == ThoughtState::transcribing)
            return true;
    }
    return false;
}

} // namespace Quillvox
