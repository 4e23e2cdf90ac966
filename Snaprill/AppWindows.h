#pragma once

class QWindow;

namespace Snaprill {

// The program's ordinary windows: the settings and the diagnostics. The views make them; the
// delegate only asks for them to come forward, made on first use.
class AppWindows {
public:
    virtual ~AppWindows() = default;
    // Shows the settings window, in front with the keyboard focus, kept inside its screen.
    virtual void showSettings() = 0;
    virtual void showDiagnostics() = 0;
    // The settings window while it shows, else nothing.
    virtual QWindow* shownSettings() const { return nullptr; }
};

} // namespace Snaprill
