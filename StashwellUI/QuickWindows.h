#pragma once

#include "StashwellApp/AppServices.h"

#include <QString>
#include <QWindow>
#include <memory>

class QQmlEngine;

namespace Platform {
class DisplayPreferences;
}

namespace StashwellUI {

// Makes the program's ordinary windows (settings, welcome, shortcut, detail, shared wheel): a
// Qt Quick window over one view of this module, given the request's root as its `root`. All
// share one engine, made at the first window; the wheel's panel shows its views in it too.
class QuickWindows {
public:
    explicit QuickWindows(Platform::DisplayPreferences* display = nullptr);
    ~QuickWindows();

    std::unique_ptr<QWindow> make(const Stashwell::WindowRequest& request);
    // What went wrong with the last window that could not be made.
    const QString& errors() const { return m_errors; }
    QQmlEngine& engine();

private:
    Platform::DisplayPreferences* m_display = nullptr;
    std::unique_ptr<QQmlEngine> m_engine;
    QString m_errors;
};

} // namespace StashwellUI
