#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <memory>

class FamilyUpdater;
class QAction;
class QMenu;
class SettingsStore;

namespace Platform {
class Clock;
class DisplayPreferences;
class Notifier;
class PanelIcon;
class StatusArea;
class Updater;
} // namespace Platform

namespace Quillvox {

class AppModel;

// The dictation program's icon in the panel's status area and its menu: the items, their titles
// and enabled states as each opening of the menu finds them, the icon's ink, the update check,
// and the messages the icon tells where the program has no panel. Owned by the application
// coordinator, which says what the items do; main thread only.
class StatusMenu : public QObject {
public:
    struct Environment {
        AppModel& model;
        SettingsStore& settings;
        Platform::DisplayPreferences& display;
        Platform::Clock& clock;
        Platform::Notifier& notifier;
        // The update feed; without one there is no update item.
        Platform::Updater* updater = nullptr;
        // Whether the program has floating panels (and so a pill to hide).
        bool hasPanels = false;
        // Where the panel icon is shown, and whether it is seen; without one there is no icon.
        Platform::StatusArea* statusArea = nullptr;
    };

    // What the items do, and what their titles follow.
    struct Actions {
        std::function<void()> toggleRecording = [] {};
        std::function<void()> togglePill = [] {};
        std::function<void()> togglePaused = [] {};
        std::function<void()> openHistory = [] {};
        std::function<void()> showFlow = [] {};
        std::function<void()> openSettings = [] {};
        std::function<void()> toggleLaunchAtLogin = [] {};
        std::function<void()> quit = [] {};
        // Whether the Thoughts panel exists or may still be made: asked when the menu is made and
        // at showThoughtsItems().
        std::function<bool()> hasThoughtsPanel = [] { return false; };
        std::function<bool()> pillHidden = [] { return false; };
        std::function<bool()> recentThoughtsShown = [] { return false; };
        // Whether an update may not interrupt now.
        std::function<bool()> isBusy = [] { return false; };
    };

    StatusMenu(Environment environment, Actions actions);
    // The menu, the icon and the update check go with it.
    ~StatusMenu() override;

    static QString versionLine(const QString& shortVersion, const QString& buildVersion);
    // The program's version ("0.3.0" when the build names none).
    static QString shortVersion();

    // Makes the menu and the icon.
    void configure();
    // Refreshes titles and enabled states, as each opening of the menu does.
    void refresh();
    // Shows the Thoughts items only where there is a Thoughts panel.
    void showThoughtsItems();
    void updateIcon();
    // The icon follows its setting, the pause item the pause.
    void applyVisibility();
    void showLaunchAtLogin(bool enabled);
    // Tells a message through the icon, where the user sees it.
    void tell(const QString& text);
    // The menu and the icon go now, before the services they show; the update check stays until
    // this object goes.
    void destroyIcon();

    QMenu* menu() const { return m_menu; }
    Platform::PanelIcon* item() const { return m_item.get(); }
    FamilyUpdater* updater() const { return m_updater.get(); }

private:
    void configureUpdates();
    // Says how the program is reached when no status area shows its icon.
    void sayUnseen();

    Environment m_env;
    Actions m_actions;
    std::unique_ptr<Platform::PanelIcon> m_item;
    QMenu* m_menu = nullptr;
    struct Items {
        QAction* toggleRecording = nullptr;
        QAction* togglePill = nullptr;
        QAction* togglePaused = nullptr;
        QAction* openHistory = nullptr;
        QAction* showFlow = nullptr;
        QAction* openSettings = nullptr;
        QAction* launchAtLogin = nullptr;
        QAction* version = nullptr;
        QAction* checkForUpdates = nullptr;
        QAction* quit = nullptr;
    } m_items;
    std::unique_ptr<FamilyUpdater> m_updater;
};

} // namespace Quillvox
