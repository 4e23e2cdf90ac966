#pragma once

#include <QColor>
#include <QList>
#include <QRectF>
#include <QSize>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

class ChooserPanel;
class ClipWheelPanel;
class ChooserRoot;
class ReactionControllerProvider;
class ReactionRoot;
class ReactionsPanel;
class QObject;
class QWindow;

namespace Platform {
class ActivationMonitor;
class DisplayPreferences;
class Accessibility;
class EventMonitor;
class PressWatch;
class PeerIdentity;
class Clock;
class HttpTransport;
class HotKeyCenter;
class InputState;
class KeySender;
class LoginItems;
class Notifier;
class Pasteboard;
class ProgramDirectory;
class SecretStore;
class SleepMonitor;
class TypedSettings;
class StatusArea;
class Updater;
class Workspace;
} // namespace Platform

namespace Stashwell {

// One screen: its whole frame and the part that windows may use (without the desktop's panels),
// both in global top-left logical coordinates.
struct ScreenArea {
    QRectF frame;
    QRectF visibleFrame;
    // The output's name ("HDMI-1"), which places are remembered under; empty when unknown.
    QString name {};

    // The GUI's screens, the first screen first.
    static QList<ScreenArea> current();
    // Runs `changed` whenever a screen comes, goes or changes its size or usable area, for as
    // long as `context` lives.
    static void watch(QObject* context, const std::function<void()>& changed);
};

// One of the program's windows: which view it shows over which root object, with its title and
// content size. The root stays the controller's; the window only shows it.
struct WindowRequest {
    QString view;
    QString title;
    QSize size;
    QObject* root = nullptr;
    bool resizable = false;
    QColor background;
};

// A message the user must read or answer: the button chosen comes back by its index, once
// (-1 when the message was dismissed without a button). The main thread never waits for it.
struct AlertRequest {
    QString message;
    QString informativeText;
    QStringList buttons;
};

// Everything of the desktop the clipboard program works through. The program hands in the Linux
// implementations, tests hand in fakes; the controller owns none of them.
struct AppServices {
    Platform::Clock& clock;
    // The program's own user defaults.
    Platform::TypedSettings& defaults;
    Platform::Accessibility& accessibility;
    Platform::Workspace& workspace;
    Platform::InputState& input;
    Platform::KeySender& keys;
    Platform::Pasteboard& pasteboard;
    Platform::HotKeyCenter& hotKeys;
    Platform::SleepMonitor& sleep;
    Platform::ProgramDirectory& programs;
    Platform::LoginItems& loginItems;
    // Makes the chooser's window over its root; made once, at launch.
    std::function<std::unique_ptr<ChooserPanel>(ChooserRoot&)> makeChooserPanel;
    std::function<QList<ScreenArea>()> screens = &ScreenArea::current;
    std::function<void(QObject* context, const std::function<void()>& changed)> watchScreens
        = &ScreenArea::watch;
    // Tells when another window became the active one; without it a panel is not retargeted or
    // closed when the user moves to another program.
    Platform::ActivationMonitor* activation = nullptr;
    // Every mouse press of the session, watched while a reactions panel shows, so that a click
    // elsewhere closes or retargets it whichever program holds the pointer; without it only the
    // activation of another window does.
    Platform::PressWatch* presses = nullptr;
    // The desktop's colour scheme, which the panel icon is drawn for; nothing: none stated.
    Platform::DisplayPreferences* display = nullptr;
    // The reactions panel's ports: the keyring that keeps the GIF service key, the web client,
    // and its window over its root, made at the first showing. Without the first two the
    // program offers no reactions.
    Platform::SecretStore* secrets = nullptr;
    Platform::HttpTransport* transport = nullptr;
    std::function<std::unique_ptr<ReactionsPanel>(ReactionRoot&)> makeReactionsPanel = {};
    // Where GIFs come from instead of the service reached with the stored key; tests set it.
    ReactionControllerProvider* reactionProvider = nullptr;
    // Makes an ordinary window over a view (settings, welcome, shortcut, detail, shared wheel);
    // nothing when the view cannot be made.
    std::function<std::unique_ptr<QWindow>(const WindowRequest&)> makeWindow = nullptr;
    // The family's shared suite and its change notification, for the shared wheel window;
    // without them the window is not offered.
    Platform::TypedSettings* familyDefaults = nullptr;
    Platform::Notifier* notifier = nullptr;
    // Looks for updates; without one, or without a feed, "Check for Updates…" is not shown.
    Platform::Updater* updater = nullptr;
    // The family: who is at the other end of its socket (without it the program stays out of the
    // family), its folder (nothing: the user's runtime folder), the session's mouse for the hold,
    // and the ring and wheel panel, made at launch (without the last two there is no own wheel).
    const Platform::PeerIdentity* peers = nullptr;
    std::optional<QString> familyFolder = std::nullopt;
    Platform::EventMonitor* events = nullptr;
    std::function<std::unique_ptr<ClipWheelPanel>()> makeWheelPanel = nullptr;
    std::function<void(const AlertRequest&, std::function<void(int button)>)> alert
        = [](const AlertRequest&, const std::function<void(int)>& answer) { answer(-1); };
    // Whether other programs' interfaces are asked off the main thread (the paste target's field,
    // the checks before a paste); the program's own ports are, tests' fakes answer at once.
    bool asksOffMainThread = false;
    // Whether the panel icon is seen; without one nothing is said about it.
    Platform::StatusArea* statusArea = nullptr;
};

// How this run of the program differs from an ordinary one.
struct AppOptions {
    // Sample content in a temporary history, the chooser open at once, no capture and no paste.
    bool demo = false;
    // The history's folder; nothing: the user's data folder + "Stashwell".
    std::optional<QString> dataRoot;
    // Whether to show the status item; tests run without one.
    bool statusItem = true;
    // Called on the thread that opens the history, before it reads it. Tests hold the opening
    // there.
    std::function<void()> beforeHistoryOpening = {};
    // Called on the thread that reads "reactions.json", before it reads it. Tests hold the read
    // there.
    std::function<void()> beforeReactionsReading = {};
};

} // namespace Stashwell
