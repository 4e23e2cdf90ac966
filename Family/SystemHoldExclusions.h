#pragma once

#include "Platform/Accessibility.h"
#include "Platform/Clock.h"
#include "Platform/Workspace.h"

#include <QList>
#include <QRectF>
#include <functional>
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

    SystemHoldExclusions(Platform::Workspace& workspace, Platform::Accessibility& accessibility,
                         Platform::Clock& clock);

    // Where the screens are; by default read from the running application.
    std::function<QList<Screen>()> screens;

    // `point` is a global top-left logical position; `enabled` is "family.yieldToSystemHolds";
    // `pressedAt` (on `clock`) is when the press happened, from which the time budget counts
    // (now when not given).
    bool shouldYield(QPointF point, bool enabled, bool excludeOwnWindows,
        std::optional<Platform::MonotonicTime> pressedAt = std::nullopt);
    // An older screenshot program that does not speak the family protocol is running.
    bool legacySnaprillRunning();

private:
    bool accessibilityWalkYields(
        QPointF point, const Platform::WindowInfo& window, Platform::MonotonicTime started);

    Platform::Workspace& m_workspace;
    Platform::Accessibility& m_accessibility;
    Platform::Clock& m_clock;
};
