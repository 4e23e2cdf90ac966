#pragma once

#include "Platform/Generation.h"
#include "StashwellApp/AppServices.h"
#include "StashwellApp/ClipPresentation.h"
#include "StashwellCore/ClipSnapshot.h"

#include <QObject>
#include <QString>
#include <QUuid>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class ChooserPanel;
struct ClipDetailContent;
class ClipAppModel;
class ClipShortcut;
class ClipStore;
class ReactionController;
class ReactionsShortcut;
class ReactionsShortcutRoot;
class SettingsRoot;
class WelcomeRoot;
class QWindow;

namespace Family {
class FirstWindowTurn;
} // namespace Family

namespace Platform {
class SerialQueue;
} // namespace Platform

namespace Stashwell {

// The clipboard program's ordinary windows: the welcome, the settings, the one slot shared by
// the shortcut recorder, a clip's detail and the shared wheel's settings, and the reactions
// shortcut window. Each is made at its first showing and kept when closed. What a window's
// buttons need beyond the model and the settings comes through `Links`.
// Main thread only, except the detail and desktop jobs on their workers.
class ClipWindows : public QObject {
public:
    static constexpr const char* kWelcomeCompleteKey = "welcomeComplete";

    // What the windows ask of the rest of the program.
    struct Links {
        // The welcome's Continue opens the chooser.
        std::function<void()> openChooser = [] {};
        // Closes the chooser and the reactions panel, which would cover the settings.
        std::function<void()> clearScreen = [] {};
        // Puts a clip on the pasteboard; answers why it could not.
        std::function<std::optional<QString>(const ClipSnapshot&, bool plain)> write
            = [](const ClipSnapshot&, bool) { return std::nullopt; };
        // The chooser while it is on screen, else null; and whether it is a held one.
        std::function<ChooserPanel*()> visibleChooser = [] { return nullptr; };
        std::function<bool()> chooserHeld = [] { return false; };
        // Where clips of the history are read off the main thread.
        std::function<Platform::SerialQueue&()> clipReader;
    };

    // `desktopWorker` asks the desktop what may block (trust, the login item).
    ClipWindows(const AppServices& services, bool demo, ClipAppModel& model, ClipShortcut& shortcut,
        Platform::SerialQueue& desktopWorker, Links links);
    ~ClipWindows() override;

    // The reactions, once they are set up (none where they cannot open).
    void setReactions(ReactionController* controller, ReactionsShortcut* shortcut, bool panels);

    // ---- Welcome ----
    // `inTurn`: at start, after the family's other first windows (one at a time).
    void showWelcome(bool inTurn = false);
    // Whether the welcome waits for another program's first window to close.
    bool welcomeWaitsItsTurn() const;
    void requestAccess();

    // ---- Settings ----
    void showSettings();
    // Asks first; clears the unsaved clips only when the user confirms.
    void clearHistory();
    void updateRetention(int days);
    // Records the user's choice and changes the login item off the main thread; a failure puts
    // the switch back to what the desktop reports.
    void setOpenAtLogin(bool enabled);

    // ---- The one slot: shortcut, detail, shared wheel ----
    // Opens the shortcut window, whose recorder hands an accepted combination to
    // `recordShortcut`.
    void shortcutInfo();
    void recordShortcut(std::uint32_t keyCode, std::uint32_t modifiers, const QString& label);
    void showDetail(const QString& id, bool editing);
    // How the detail window's Copy ended: the clip went to the pasteboard, the pasteboard
    // refused it (the status line says why), the clip could not be read (nothing changes), or it
    // was dropped unwritten: a newer Copy took its place, or the windows went away.
    enum class DetailCopy { copied, refused, unreadable, dropped };
    // The detail window's Copy: the clip is read and checked on the detail worker, so that a clip
    // of many megabytes never holds up the main thread, and written to the pasteboard on the
    // main thread. `answered` runs exactly once, on the main thread, whatever happens to the
    // window meanwhile.
    void copyFromDetail(const QUuid& id, std::function<void(DetailCopy)> answered);
    void showWheelSettings();

    // ---- Reactions shortcut ----
    // The "Reactions Shortcut" window: records, replaces or removes the reactions shortcut. One
    // window at most; asked again while it is open, it only comes to the front.
    void reactionsShortcutInfo();

    QWindow* welcomeWindow() const { return m_welcome.get(); }
    QWindow* settingsWindow() const { return m_settings.get(); }
    // The latest of the shortcut, detail and shared wheel windows.
    QWindow* detailWindow() const { return m_detail.get(); }
    QObject* detailRoot() const { return m_detailRoot.get(); }
    SettingsRoot* settingsRoot() const { return m_settingsRoot.get(); }
    WelcomeRoot* welcomeRoot() const { return m_welcomeRoot.get(); }
    QWindow* reactionsShortcutWindow() const { return m_reactionsShortcutWindow.get(); }
    ReactionsShortcutRoot* reactionsShortcutRoot() const { return m_reactionsShortcutRoot.get(); }

private:
    std::unique_ptr<QWindow> makeWindow(const WindowRequest& request);
    // The shortcut, detail or shared wheel window takes the one slot; the one there goes.
    // `stayOnTop`: it floats above ordinary windows, as the chooser does.
    QWindow* showInDetailSlot(
        const WindowRequest& request, std::unique_ptr<QObject> root, bool stayOnTop = false);
    void fitSettingsWindow();
    void closeDetail(QObject* root);
    void detailSave(QObject* root, const QString& text);
    void openDetail(ClipPresentation item, bool editing, const ClipDetailContent& content);
    void detailStoreAction(QObject* root, const std::function<void(ClipStore&)>& action);
    void recordReactionsShortcut(std::uint32_t keyCode, std::uint32_t modifiers, const QString& label);
    void closeReactionsShortcutWindow();

    AppServices m_services;
    bool m_demo;
    ClipAppModel& m_model;
    ClipShortcut& m_shortcut;
    Platform::SerialQueue& m_desktopWorker;
    Links m_links;
    ReactionController* m_reactionController = nullptr;
    ReactionsShortcut* m_reactionsShortcut = nullptr;
    bool m_reactionPanels = false;

    std::unique_ptr<WelcomeRoot> m_welcomeRoot;
    std::unique_ptr<QWindow> m_welcome;
    std::unique_ptr<Family::FirstWindowTurn> m_firstWindowTurn;
    std::unique_ptr<SettingsRoot> m_settingsRoot;
    std::unique_ptr<QWindow> m_settings;
    std::unique_ptr<QObject> m_detailRoot;
    std::unique_ptr<QWindow> m_detail;
    Platform::Generation m_detailLoad;
    // Shared with the worker, which skips reading a Copy already replaced.
    std::shared_ptr<Platform::Generation> m_detailCopy = std::make_shared<Platform::Generation>();
    std::unique_ptr<ReactionsShortcutRoot> m_reactionsShortcutRoot;
    std::unique_ptr<QWindow> m_reactionsShortcutWindow;
};

} // namespace Stashwell
