#pragma once

#include "Platform/Accessibility.h"
#include "Platform/Clock.h"
#include "Platform/SerialQueue.h"
#include "Platform/Workspace.h"

#include <QList>
#include <QObject>
#include <QRectF>
#include <functional>
#include <memory>
#include <optional>

// Decides whether a left-button press belongs to someone else and must be left alone: a press
// on our own or a sibling's window, in a panel strip, while a desktop panel or launcher is in
// front, or on a standard control or a password field. Asked on every press, so it first picks
// the one window under the press from the window system's stacking order, and only then asks
// that window's program about the element under the press, within a time budget counted from
// the press itself.
class SystemHoldExclusions {
public:
    struct Screen {
        QRectF frame;
        QRectF availableFrame;
    };

    static const QStringList kFamilyIdentifiers;
    static const QStringList kControlRoles;
    // Programs in front of which every press is left alone: the desktop's own docks, panels and
    // launchers, which play the part the Dock plays elsewhere.
    static const QStringList kFrontProgramsThatKeepPresses;

    // What a press's checks need from the main thread, kept current there.
    struct Facts {
        // "family.yieldToSystemHolds".
        bool enabled = true;
        bool excludeOwnWindows = true;
        // Whether this program may ask other programs' interfaces: the trust as the program
        // follows it (never asked for the check; a change makes the check again).
        bool trusted = true;
        QList<Screen> screens;
    };

    // `accessibilityQueue` is where this program asks other programs' interfaces off the main
    // thread (one queue, since the accessibility library serves one thread at a time); by
    // default the process's own (Platform::accessibilityQueue()).
    SystemHoldExclusions(Platform::Workspace& workspace, Platform::Accessibility& accessibility,
        Platform::Clock& clock, std::shared_ptr<Platform::SerialQueue> accessibilityQueue = nullptr);
    ~SystemHoldExclusions();

    // Where the screens are; by default read from the running application.
    std::function<QList<Screen>()> screens;

    // The whole decision at once, for a caller that may wait for it (never a program's main
    // thread: it may ask another program's interfaces, and the trust, over the bus).
    // `point` is a global top-left logical position; `enabled` is "family.yieldToSystemHolds";
    // `pressedAt` (on `clock`) is when the press happened, from which the time budget counts
    // (now when not given).
    bool shouldYield(QPointF point, bool enabled, bool excludeOwnWindows,
        std::optional<Platform::MonotonicTime> pressedAt = std::nullopt);
    // The checks that answer at once, from the window stacking and `facts`; a press that only the
    // element under it could decide is taken. For a press handler that has no press check.
    bool yieldsAtOnce(QPointF point, const Facts& facts);
    // The same decision for the mouse monitor's own thread (Platform::PressDecision::yields):
    // the window checks at once, on a workspace of that thread's own, with `facts` as the main
    // thread last knew them; the accessibility walk goes on on the accessibility queue, within
    // the same budget from the press, and gives the press back through `yieldLater` when it
    // finds a control or a password field under it.
    std::function<bool(QPointF, std::function<void()>)> pressCheck(Facts facts);
    // The running application's screens (main thread).
    QList<Screen> currentScreens() const { return screens(); }
    // Calls `changed` whenever a screen comes, goes or moves, while `context` lives: the press
    // check carries the screens, so whoever makes it makes it again then.
    static void watchScreens(QObject* context, const std::function<void()>& changed);

    // An older screenshot program that does not speak the family protocol is running.
    bool legacySnaprillRunning();

private:
    enum class Verdict { yield, take, ask };
    // Every check but the accessibility walk; `ask` leaves the press to the walk in `window`.
    static Verdict windowChecks(Platform::Workspace& workspace, QPointF point, const Facts& facts,
        std::optional<Platform::WindowInfo>& window);
    static bool accessibilityWalkYields(Platform::Accessibility& accessibility, Platform::Clock& clock,
        QPointF point, const Platform::WindowInfo& window, Platform::MonotonicTime started);
    struct Shared;

    Platform::Workspace& m_workspace;
    Platform::Accessibility& m_accessibility;
    Platform::Clock& m_clock;
    std::shared_ptr<Shared> m_shared;
};
