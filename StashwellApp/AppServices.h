#pragma once

#include <QList>
#include <QRectF>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class ChooserPanel;
class ChooserRoot;

namespace Platform {
class Accessibility;
class Clock;
class HotKeyCenter;
class InputState;
class KeySender;
class LoginItems;
class Pasteboard;
class ProgramDirectory;
class SleepMonitor;
class TypedSettings;
class Workspace;
} // namespace Platform

namespace Stashwell {

// One screen: its whole frame and the part that windows may use (without the desktop's panels),
// both in global top-left logical coordinates.
struct ScreenArea {
    QRectF frame;
    QRectF visibleFrame;

    // The GUI's screens, the first screen first.
    static QList<ScreenArea> current();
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
};

// How this run of the program differs from an ordinary one.
struct AppOptions {
    // Sample content in a temporary history, the chooser open at once, no capture and no paste.
    bool demo = false;
    // The history's folder; nothing: the user's data folder + "Stashwell".
    std::optional<QString> dataRoot;
    // Whether to show the status item; tests run without one.
    bool statusItem = true;
};

} // namespace Stashwell
