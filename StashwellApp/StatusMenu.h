#pragma once

#include <QObject>
#include <functional>
#include <memory>

class ClipAppModel;
class FamilyUpdater;
class QAction;
class QMenu;

namespace Platform {
class Clock;
class DisplayPreferences;
class Notifier;
class PanelIcon;
class StatusArea;
class Updater;
} // namespace Platform

namespace Stashwell {

// The panel icon and its menu: open, pause, the reactions, settings, updates and quit. Each item
// runs what the controller hands in; the titles follow the model (capture on or paused, the
// shortcut's label) and the icon follows the desktop's light or dark panel.
// Main thread only.
class StatusMenu : public QObject {
public:
    struct Actions {
        std::function<void()> open;
        std::function<void()> togglePause;
        std::function<void()> toggleReactions;
        std::function<void()> reactionsShortcut;
        // Empty: no settings item.
        std::function<void()> settings;
        std::function<void()> quit;
        // Whether an update may not interrupt now.
        std::function<bool()> isBusy;
    };
    // `updater` is null where updates are never checked (the demo, no update framework); without a
    // `statusArea` there is no icon, only the menu.
    StatusMenu(ClipAppModel& model, Actions actions, Platform::DisplayPreferences* display,
        Platform::StatusArea* statusArea, Platform::Updater* updater, Platform::Notifier* notifier,
        Platform::Clock& clock);
    // The menu and the icon have no parent (a panel icon cannot take a widget): they go here.
    ~StatusMenu() override;

    // The pause item names what it would do now.
    void retitlePauseItem();
    // The reactions cannot open here: their items go out of sight.
    void hideReactions();

    QMenu* menu() const { return m_menu; }
    Platform::PanelIcon* icon() const { return m_icon.get(); }
    FamilyUpdater* updater() const { return m_updater.get(); }

private:
    void configureUpdates(Platform::Updater* updater, Platform::Notifier* notifier, Platform::Clock& clock);
    void updateIcon();
    void shortcutLabelChanged();

    ClipAppModel& m_model;
    Actions m_actions;
    Platform::DisplayPreferences* m_display;
    std::unique_ptr<Platform::PanelIcon> m_icon;
    QMenu* m_menu = nullptr;
    QAction* m_openItem = nullptr;
    QAction* m_pauseItem = nullptr;
    QAction* m_reactionsItem = nullptr;
    QAction* m_reactionsShortcutItem = nullptr;
    QAction* m_checkForUpdatesItem = nullptr;
    std::unique_ptr<FamilyUpdater> m_updater;
};

} // namespace Stashwell
