/*
 * Builds the status menu and its panel icon, and keeps their titles, marks and visibility in step
 * with the settings and the capture state. The constructor only stores the environment and the
 * callbacks; configure() makes the menu, then the icon where a status area yields one, and
 * connects the signals. From then on each opening of the menu runs refresh(), which reads the
 * state afresh, while updateIcon() redraws the icon. Both return early when there is nothing to
 * update: before configure(), after destroyIcon(), or, for the icon, on a desktop without a status
 * area.
 */
#include "Quillvox/App/StatusMenu.h"

#include "Family/FamilyUpdater.h"
#include "Family/StatusIconInk.h"
#include "Platform/DisplayPreferences.h"
#include "Platform/KeyMap.h"
#include "Platform/PanelIcon.h"
#include "Platform/StatusArea.h"
#include "Platform/Updater.h"
#include "Quillvox/App/MenuHelix.h"
#include "Quillvox/Models/AppModel.h"
#include "Quillvox/Services/Settings/SettingsStore.h"
#include "Quillvox/Services/System/LoginItemController.h"

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QIcon>
#include <QLoggingCategory>
#include <QMenu>
#include <QPalette>
#include <QPixmap>
#include <QPointer>

namespace Quillvox {

Q_DECLARE_LOGGING_CATEGORY(lcApp)

StatusMenu::StatusMenu(Environment environment, Actions actions)
    : m_env(std::move(environment))
    , m_actions(std::move(actions))
{
}

StatusMenu::~StatusMenu()
{
    destroyIcon();
}

void StatusMenu::destroyIcon()
{
    // The menu and the icon are ours but have no parent (a panel icon cannot take a widget).
    m_item.reset();
    // The icon was handed this menu in configure(), so it goes first. Deleting takes the menu's
    // actions with it; the null pointer then makes refresh() and showThoughtsItems() return early,
    // and lets the destructor run this again after an earlier call without harm.
    delete m_menu;
    m_menu = nullptr;
}

QString StatusMenu::shortVersion()
{
    const QString version = QCoreApplication::applicationVersion();
    return version.isEmpty() ? QStringLiteral("0.3.0") : version;
}

QString StatusMenu::versionLine(const QString& shortVersion, const QString& buildVersion)
{
    // Each empty part gets its own fallback: two empty strings give "Quillvox 0.3.0 (4) · Alpha",
    // while "1.2" and "57" give "Quillvox 1.2 (57) · Alpha". Both values go into one arg() call,
    // so a percent sign inside the first is not taken for a placeholder.
    return QStringLiteral("Quillvox %1 (%2) · Alpha")
        .arg(shortVersion.isEmpty() ? QStringLiteral("0.3.0") : shortVersion,
            buildVersion.isEmpty() ? QStringLiteral("4") : buildVersion);
}

void StatusMenu::configure()
{
    m_menu = new QMenu();
    // No item shows a key: the keys of a status menu never reach the program, whose menu opens
    // from a panel it does not own, so a key beside an item would promise what never happens.
    auto add = [this](const QString& title, const std::function<void()>* action) {
        QAction* item = m_menu->addAction(title);
        // The lambda keeps a pointer into m_actions, not a copy, so the callbacks must stay
        // members of this object. A null action leaves the item unconnected, as for the version
        // line and for the update item, which configureUpdates() connects.
        if (action)
            connect(item, &QAction::triggered, this, [action] { (*action)(); });
        return item;
    };
    m_items.toggleRecording = add(QStringLiteral("Start Recording"), &m_actions.toggleRecording);
    m_items.togglePill = add(QStringLiteral("Hide Dictation Pill"), &m_actions.togglePill);
    m_items.togglePaused = add(QStringLiteral("Pause Quillvox"), &m_actions.togglePaused);
    m_menu->addSeparator();
    m_items.openHistory = add(QStringLiteral("View History"), &m_actions.openHistory);
    m_items.showFlow = add(QStringLiteral("Show Recent Thoughts"), &m_actions.showFlow);
    m_items.openSettings = add(QStringLiteral("Settings…"), &m_actions.openSettings);
    m_items.launchAtLogin = add(QStringLiteral("Open at Login"), &m_actions.toggleLaunchAtLogin);
    m_items.launchAtLogin->setCheckable(true);
    m_menu->addSeparator();
    // An application without a "buildVersion" property yields an empty string here, which
    // versionLine() replaces with its fallback.
    m_items.version
        = add(versionLine(QCoreApplication::applicationVersion(), qApp->property("buildVersion").toString()),
            nullptr);
    m_items.checkForUpdates = add(QStringLiteral("Check for Updates…"), nullptr);
    m_items.quit = add(QStringLiteral("Quit Quillvox"), &m_actions.quit);

    // Without panels there is no pill and no Thoughts panel: their items stay out of sight rather
    // than do nothing.
    m_items.togglePill->setVisible(m_env.hasPanels);
    showThoughtsItems();
    configureUpdates();

    LoginItemController* loginItem = m_env.settings.loginItem();
    m_items.launchAtLogin->setChecked(loginItem->enabled());
    // The login item can report a change after destroyIcon() has deleted the menu and its actions;
    // the guarded pointer is null by then and the change is ignored.
    QPointer<QAction> loginAction = m_items.launchAtLogin;
    connect(loginItem, &LoginItemController::enabledChanged, this, [loginAction, loginItem] {
        if (loginAction)
            loginAction->setChecked(loginItem->enabled());
    });

    // Titles are worked out at the moment of opening, so nothing has to follow each change of
    // state while the menu is closed.
    connect(m_menu, &QMenu::aboutToShow, this, &StatusMenu::refresh);

    if (m_env.statusArea)
        m_item = m_env.statusArea->makeIcon();
    // makeIcon() may give nothing even with a status area; the menu exists all the same, and the
    // methods that use the icon test m_item first.
    if (m_item) {
        m_item->setToolTip(QStringLiteral("Quillvox"));
        m_item->setMenu(m_menu);
        // A click on the icon opens the menu, as a right click does.
        connect(m_item.get(), &Platform::PanelIcon::clicked, this, [this] { m_menu->popup(QCursor::pos()); });
    }
    updateIcon();
    connect(&m_env.display, &Platform::DisplayPreferences::changed, this, &StatusMenu::updateIcon);

    // Without a status area the icon and its menu are nowhere to be seen: say once how the
    // program is reached instead.
    if (m_env.statusArea)
        m_env.statusArea->askShown(this, [this](bool shown) {
            if (!shown)
                sayUnseen();
        });
}

void StatusMenu::sayUnseen()
{
    // The shortcut may be unset, and then the message points to the welcome window instead of
    // naming keys.
    const auto& shortcut = m_env.settings.recordingShortcut();
    qCWarning(lcApp).noquote() << QStringLiteral(
        "Quillvox is running without a panel icon: this desktop has no status area. %1")
                                      .arg(shortcut ? QStringLiteral("Hold %1 to dictate.")
                                                          .arg(Platform::KeyMap::label(
                                                              shortcut->modifiers, shortcut->displayKey))
                                                    : QStringLiteral("Its welcome window sets the shortcut "
                                                                     "that starts a dictation."));
}

void StatusMenu::showThoughtsItems()
{
    if (!m_menu)
        return;
    const bool thoughtsPanel = m_actions.hasThoughtsPanel();
    for (QAction* thoughts : { m_items.openHistory, m_items.showFlow })
        thoughts->setVisible(thoughtsPanel);
}

void StatusMenu::refresh()
{
    if (!m_menu)
        return;
    const CaptureState& state = m_env.model.captureState();
    const bool recordingNow = state.is(CaptureState::Case::recording);
    const bool arming = state.is(CaptureState::Case::arming);
    // Arming is tested before recording, so one item serves three purposes: cancel while the
    // recording is being prepared, stop while it runs, start otherwise.
    m_items.toggleRecording->setText(arming ? QStringLiteral("Cancel Preparation")
            : recordingNow                  ? QStringLiteral("Stop Recording")
                                            : QStringLiteral("Start Recording"));
    // A recording that runs or is being prepared can be ended even when the program is paused.
    // Starting one needs both no pause and no save under way: paused and idle disables the item,
    // paused and recording leaves it enabled.
    m_items.toggleRecording->setEnabled(
        recordingNow || arming || (!m_env.settings.isPaused() && !state.is(CaptureState::Case::saving)));
    m_items.togglePill->setText(m_actions.pillHidden() ? QStringLiteral("Show Dictation Pill")
                                                       : QStringLiteral("Hide Dictation Pill"));
    m_items.showFlow->setText(m_actions.recentThoughtsShown() ? QStringLiteral("Hide Recent Thoughts")
                                                              : QStringLiteral("Show Recent Thoughts"));
    m_items.togglePaused->setText(
        m_env.settings.isPaused() ? QStringLiteral("Resume Quillvox") : QStringLiteral("Pause Quillvox"));
    LoginItemController* loginItem = m_env.settings.loginItem();
    // Only the enabled state is set here. The check mark comes from enabledChanged and
    // showLaunchAtLogin().
    m_items.launchAtLogin->setEnabled(!loginItem->busy() && loginItem->hasStatus());
}

void StatusMenu::updateIcon()
{
    if (!m_item)
        return;
    // This class calls the method itself only from configure() and on display changes, so when a
    // recording starts or ends the owner has to call it for the icon to follow.
    const bool recordingNow = m_env.model.captureState().is(CaptureState::Case::recording);
    m_item->setIcon(Family::StatusIconInk::icon(
        [recordingNow](const QColor& ink) { return MenuHelix::image(recordingNow, ink); },
        m_env.display.prefersDark(), QGuiApplication::palette().color(QPalette::WindowText)));
}

void StatusMenu::applyVisibility()
{
    // The panel icon follows its setting; the taskbar entries are the windows' own.
    if (!m_item)
        return;
    m_item->setVisible(m_env.settings.showInMenuBar());
    // Sets the same title as refresh(), so the pause item is right without waiting for the next
    // opening of the menu.
    m_items.togglePaused->setText(
        m_env.settings.isPaused() ? QStringLiteral("Resume Quillvox") : QStringLiteral("Pause Quillvox"));
}

void StatusMenu::showLaunchAtLogin(bool enabled)
{
    // A click on a checkable item flips its mark before the action runs, so the mark may show a
    // state that was never reached; this sets it to the real one. setChecked() does not emit
    // triggered, so the action is not run again.
    if (m_items.launchAtLogin)
        m_items.launchAtLogin->setChecked(enabled);
}

void StatusMenu::tell(const QString& text)
{
    // With no icon, or a hidden one, the text is dropped and not kept for later.
    if (m_item && m_item->isVisible())
        m_item->showMessage(QStringLiteral("Quillvox"), text);
}

void StatusMenu::configureUpdates()
{
    // Without an update feed there is nothing to check: the item is out of sight while the
    // family's settings name none.
    Platform::Updater* updater = m_env.updater;
    if (!updater) {
        m_items.checkForUpdates->setVisible(false);
        return;
    }
    const std::function<bool()>* isBusy = &m_actions.isBusy;
    // The callback points into m_actions, which is declared before m_updater and therefore
    // destroyed after it, so the pointer stays valid for as long as the updater can ask.
    m_updater = std::make_unique<FamilyUpdater>([isBusy] { return (*isBusy)(); }, *updater, m_env.clock);
    m_updater->updateMenuItems.append(m_items.checkForUpdates);
    connect(m_items.checkForUpdates, &QAction::triggered, this,
        [this] { m_updater->controller().checkForUpdates(); });
    m_updater->followFeed(&m_env.notifier, std::chrono::hours(24));
}

} // namespace Quillvox
