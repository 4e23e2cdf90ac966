#pragma once

#include "Platform/Accessibility.h"
#include "Platform/Clock.h"
#include "Platform/Workspace.h"

#include <QList>
#include <QRectF>

#include <functional>

// Decides whether a left-button press belongs to someone else and must be left alone: a press
// on our own or a sibling's window, in a panel strip, while a program that uses long presses
// itself is in front, or on a standard control or a password field. Asked on every press, so
// the accessibility part is bounded by short call timeouts, a time budget and a depth limit.
class SystemHoldExclusions {
public:
    struct OwnWindow {
        quint64 id = 0;
        QRectF frame;
    };
    struct Screen {
        QRectF frame;
        QRectF availableFrame;
    };

    static const QStringList kFamilyIdentifiers;
    static const QStringList kControlRoles;

    SystemHoldExclusions(Platform::Workspace& workspace, Platform::Accessibility& accessibility,
                         Platform::Clock& clock);

    // Where our own windows and the screens are; by default read from the running application.
    std::function<QList<OwnWindow>()> ownWindows;
    std::function<QList<Screen>()> screens;

    // `point` is a global top-left logical position; `enabled` is "family.yieldToSystemHolds".
    bool shouldYield(QPointF point, bool enabled, bool excludeOwnWindows);
    // An older screenshot program that does not speak the family protocol is running.
    bool legacySnaprillRunning();

private:
    bool accessibilityWalkYields(QPointF point);

    Platform::Workspace& m_workspace;
    Platform::Accessibility& m_accessibility;
    Platform::Clock& m_clock;
};
