#pragma once

#include <QObject>
#include <QSize>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>

class LocalSpeechModelStore;
class PermissionCoordinator;
class QQmlEngine;
class QQuickView;
class QWindow;
class SettingsStore;

namespace Platform {
class Clock;
class DisplayPreferences;
class PanelWindows;
class TypedSettings;
} // namespace Platform

namespace Family {
class FirstWindowTurn;
class SoundVolumeSetting;
} // namespace Family

namespace Quillvox {

class AppModel;
class SettingsHost;

// The dictation program's ordinary windows: the settings window and the first-run window, made
// at their first opening and kept when closed, and the QML engine they share with the wheel.
// When the last of them closes the focus goes back to the window that had it before. Owned by
// the application coordinator, which says what their buttons do; main thread only.
class AppWindows : public QObject {
public:
    struct Environment {
        Platform::PanelWindows& panels;
        Platform::DisplayPreferences& display;
        Platform::TypedSettings& familyDefaults;
        Platform::Clock& clock;
        std::optional<QString> familyFolder;
        AppModel& model;
        SettingsStore& settings;
        PermissionCoordinator& permissions;
        LocalSpeechModelStore& speechModels;
    };

    // What the windows' buttons ask of the program.
    struct Actions {
        // Whether the Thoughts panel's library exists, for the settings' "History" button.
        std::function<bool()> historyAvailable = [] { return false; };
        std::function<void()> openHistory = [] {};
        // The settings ask for the first-run window's permission steps.
        std::function<void()> openPermissions = [] {};
        // The first-run window's last step was taken.
        std::function<void()> welcomeDone = [] {};
    };

    AppWindows(Environment environment, Actions actions);
    ~AppWindows() override;

    // The engine of every window and of the wheel, made at its first use.
    QQmlEngine& engine();

    // Opens the settings window, or brings it forward.
    void openSettings();
    // Fits the settings window inside its screen.
    void clampSettingsWindow();
    // Opens the first-run window, or brings it forward.
    void openWelcome();
    // Opens the first-run window once another program's first window has closed, unless
    // `finished` says by then that it is no longer needed.
    void openWelcomeInTurn(std::function<bool()> finished);
    bool welcomeWaitsItsTurn() const;
    void closeWelcome();
    // Closes both windows for good, before the services they show go.
    void destroyWindows();
    // Whether both windows have taskbar entries, now and when made later.
    void setShownInTaskbar(bool shown);

    QQuickView* settingsWindow() const { return m_settingsWindow.get(); }
    QQuickView* welcomeWindow() const { return m_welcomeWindow.get(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void makeWelcome();
    std::unique_ptr<QQuickView> makeWindow(
        const QString& title, QSize size, const QString& rootView, const QVariantMap& properties);
    void showWindow(QQuickView& window);
    void windowWillClose(QWindow* window);

    Environment m_env;
    Actions m_actions;
    std::unique_ptr<QQmlEngine> m_engine;
    std::unique_ptr<Family::SoundVolumeSetting> m_soundVolume;
    std::unique_ptr<SettingsHost> m_settingsHost;
    std::unique_ptr<QQuickView> m_settingsWindow;
    std::unique_ptr<QQuickView> m_welcomeWindow;
    // At a first start the family's programs show their first windows one at a time.
    std::unique_ptr<Family::FirstWindowTurn> m_firstWindowTurn;
    // The window that had the focus before ours took it, to hand it back when they close.
    quint64 m_focusBefore = 0;
    bool m_shownInTaskbar = false;
};

} // namespace Quillvox
