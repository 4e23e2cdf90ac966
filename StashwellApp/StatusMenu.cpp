/*
 * Builds a popup menu whose items call the handed-in actions, and hangs it on a panel icon when
 * there is a status area. The constructor does nearly all the wiring: items first, then the
 * updater, then the model's signal, and the icon last. Afterwards the shortcut title and the icon
 * refresh through signals, while the pause title changes only when retitlePauseItem is called.
 */
#include "StashwellApp/StatusMenu.h"

#include "Family/FamilyUpdater.h"
#include "Family/StatusIconInk.h"
#include "Platform/DisplayPreferences.h"
#include "Platform/PanelIcon.h"
#include "Platform/StatusArea.h"
#include "Platform/Updater.h"
#include "StashwellApp/ClipAppModel.h"
#include "StashwellApp/StatusIcon.h"

#include <QCursor>
#include <QGuiApplication>
#include <QMenu>
#include <QPalette>
#include <utility>

namespace Stashwell {

StatusMenu::StatusMenu(ClipAppModel& model, Actions actions, Platform::DisplayPreferences* display,
    Platform::StatusArea* statusArea, Platform::Updater* updater, Platform::Notifier* notifier,
    Platform::Clock& clock)
    : m_model(model)
    , m_actions(std::move(actions))
    , m_display(display)
{
    m_menu = new QMenu();
    m_openItem = m_menu->addAction(QStringLiteral("Open Stashwell"));
    connect(m_openItem, &QAction::triggered, this, [this] { m_actions.open(); });
    m_pauseItem = m_menu->addAction(QString());
    connect(m_pauseItem, &QAction::triggered, this, [this] { m_actions.togglePause(); });
    m_reactionsItem = m_menu->addAction(QStringLiteral("Show / Hide Reactions"));
    connect(m_reactionsItem, &QAction::triggered, this, [this] { m_actions.toggleReactions(); });
    m_reactionsShortcutItem = m_menu->addAction(QStringLiteral("Reactions shortcut…"));
    connect(m_reactionsShortcutItem, &QAction::triggered, this, [this] { m_actions.reactionsShortcut(); });
    // Tested once, at construction: an empty settings action leaves the item out, so the lambda
    // never calls an empty function.
    if (m_actions.settings) {
        QAction* settingsItem = m_menu->addAction(QStringLiteral("Settings…"));
        connect(settingsItem, &QAction::triggered, this, [this] { m_actions.settings(); });
    }
    // No item shows a key: the keys of a status menu never reach the program.
    m_checkForUpdatesItem = m_menu->addAction(FamilyUpdater::checkTitle());
    // Must follow the creation of the update item, which this call hides or connects. Calling it
    // here does not affect the item's place above Quit.
    configureUpdates(updater, notifier, clock);
    QAction* quitItem = m_menu->addAction(QStringLiteral("Quit Stashwell"));
    connect(quitItem, &QAction::triggered, this, [this] { m_actions.quit(); });
    // Sets the first title. No capture signal is connected here, so the owner has to call this
    // again after capture is switched.
    retitlePauseItem();
    connect(&m_model, &ClipAppModel::shortcutLabelChanged, this, &StatusMenu::shortcutLabelChanged);
    // Connecting does not deliver the current label, so the first one is fetched by hand.
    shortcutLabelChanged();

    // From here on everything concerns the icon. Without a status area m_icon stays null, and the
    // menu is still complete for callers of menu().
    if (!statusArea)
        return;
    m_icon = statusArea->makeIcon();
    m_icon->setToolTip(QStringLiteral("Stashwell"));
    updateIcon();
    if (m_display)
        connect(m_display, &Platform::DisplayPreferences::changed, this, &StatusMenu::updateIcon);
    m_icon->setMenu(m_menu);
    // A click on the icon opens the menu, as a right click does.
    connect(m_icon.get(), &Platform::PanelIcon::clicked, this, [this] { m_menu->popup(QCursor::pos()); });
    m_icon->setVisible(true);
}

StatusMenu::~StatusMenu()
{
    // The updater's menu item goes with the menu; the updater first.
    m_updater.reset();
    // The icon was given a pointer to the menu, so it is destroyed before the menu is deleted.
    m_icon.reset();
    delete m_menu;
}

void StatusMenu::configureUpdates(
    Platform::Updater* updater, Platform::Notifier* notifier, Platform::Clock& clock)
{
    // Without an update feed there is nothing to check: the item is out of sight while the
    // family's settings name none.
    if (!updater) {
        m_checkForUpdatesItem->setVisible(false);
        return;
    }
    // The updater exists before the click is connected, because the lambda dereferences m_updater.
    // With a null updater neither is set up, and updater() returns null.
    m_updater = std::make_unique<FamilyUpdater>(m_actions.isBusy, *updater, clock);
    m_updater->updateMenuItems.append(m_checkForUpdatesItem);
    connect(m_checkForUpdatesItem, &QAction::triggered, this,
        [this] { m_updater->controller().checkForUpdates(); });
    m_updater->followFeed(notifier, std::chrono::hours(24));
}

void StatusMenu::updateIcon()
{
    if (!m_icon)
        return;
    // The drawing function is passed rather than a finished image, leaving the choice of ink to
    // the callee. Without display preferences the dark setting is passed as unknown, next to the
    // palette's text colour.
    m_icon->setIcon(Family::StatusIconInk::icon([](const QColor& ink) { return StatusIcon::image(ink); },
        m_display ? m_display->prefersDark() : std::nullopt,
        QGuiApplication::palette().color(QPalette::WindowText)));
}

void StatusMenu::retitlePauseItem()
{
    m_pauseItem->setText(
        m_model.captureEnabled() ? QStringLiteral("Pause capture") : QStringLiteral("Resume capture"));
}

// QMenu draws the text after a tab in its shortcut column, and no key is registered by it.
void StatusMenu::shortcutLabelChanged()
{
    // The menu names the shortcut the way menus show a key equivalent.
    m_openItem->setText(QStringLiteral("Open Stashwell\t") + m_model.shortcutLabel());
}

// Hides the items without removing them, so both pointers stay valid. Nothing in this class shows
// them again.
void StatusMenu::hideReactions()
{
    m_reactionsItem->setVisible(false);
    m_reactionsShortcutItem->setVisible(false);
}

} // namespace Stashwell
