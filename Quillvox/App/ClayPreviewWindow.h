#pragma once

#include "Family/FamilyWheelPolicy.h"

#include <QQmlEngine>
#include <QQuickWindow>
#include <QString>
#include <memory>

namespace Platform {
class Clock;
class DisplayPreferences;
} // namespace Platform

namespace Family {
class WheelPresentation;
}

namespace Quillvox {

// The visual check of the wheel's drawing ("--clay-preview"): an ordinary window with two wheels
// side by side on the clay surface, the first with its hub chosen, the second with its east
// petal. Nothing in it acts; it is there to look at.
class ClayPreviewWindow {
public:
    static constexpr const char* kArgument = "--clay-preview";
    static constexpr const char* kTitle = "Quillvox Clay \u2014 visual check";

    // Without display preferences every accessibility setting counts as off.
    ClayPreviewWindow(Platform::Clock& clock, Platform::DisplayPreferences* display = nullptr);
    ~ClayPreviewWindow();

    // The window, or nothing (with the reason in `errors()`) when its view could not be made.
    QQuickWindow* window() const { return m_window.get(); }
    QString errors() const { return m_errors; }

    // The one policy both wheels show: voice, screenshot and recents available, nothing
    // recording or used before, the default wheel settings.
    static FamilyWheelPolicy policy();

private:
    std::unique_ptr<QQmlEngine> m_engine;
    std::unique_ptr<Family::WheelPresentation> m_first;
    std::unique_ptr<Family::WheelPresentation> m_second;
    std::unique_ptr<QQuickWindow> m_window;
    QString m_errors;
};

} // namespace Quillvox
