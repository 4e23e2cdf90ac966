#pragma once

#include "Snaprill/AppWindows.h"

#include <QObject>
#include <QString>
#include <functional>
#include <memory>

class QQmlEngine;
class QQuickView;

namespace Platform {
class DisplayPreferences;
class PanelWindows;
class Permissions;
class ProgramPresence;
class SerialQueue;
class TypedSettings;
} // namespace Platform

namespace Snaprill {

class DiagnosticsViewModel;
class Model;
class ReportFileDialog;
class SettingsViewModel;

// The program's two ordinary windows, "Snaprill Settings" and "Beta diagnostics", as Qt Quick
// windows over the model. Each is made when it is asked for and taken apart when the user closes
// it, the QML engine with the last of them: the program spends its days in the panel, and a
// window it shows now and then should not keep its memory for the rest of the day.
class SettingsWindows final : public QObject, public AppWindows {
    Q_OBJECT
public:
    static constexpr const char* kSettingsTitle = "Snaprill Settings";
    static constexpr const char* kDiagnosticsTitle = "Beta diagnostics";

    struct Parts {
        Model& model;
        Platform::TypedSettings& defaults;
        Platform::TypedSettings& familyDefaults;
        Platform::Permissions& permissions;
        Platform::PanelWindows& panels;
        Platform::DisplayPreferences* display = nullptr;
        ReportFileDialog& reportDialog;
        // Follows a program of the family by its identifier.
        std::function<std::unique_ptr<Platform::ProgramPresence>(const QString& identifier)> presence;
    };

    explicit SettingsWindows(Parts parts, QObject* parent = nullptr);
    ~SettingsWindows() override;

    void showSettings() override;
    void showDiagnostics() override;
    QWindow* shownSettings() const override;

    // The windows while they exist (tests look inside).
    QQuickView* settingsWindow() const { return m_settings.get(); }
    QQuickView* diagnosticsWindow() const { return m_diagnostics.get(); }
    bool hasEngine() const { return static_cast<bool>(m_engine); }

private:
    QQmlEngine& engine();
    std::unique_ptr<QQuickView> makeWindow(
        const QString& title, const QString& rootView, QObject* viewModel, bool minimizable);
    void show(QQuickView& window);
    void clampSettings();
    void closed();

    Parts m_parts;
    std::unique_ptr<Platform::SerialQueue> m_files;
    std::unique_ptr<QQmlEngine> m_engine;
    std::unique_ptr<SettingsViewModel> m_settingsViewModel;
    std::unique_ptr<QQuickView> m_settings;
    std::unique_ptr<DiagnosticsViewModel> m_diagnosticsViewModel;
    std::unique_ptr<QQuickView> m_diagnostics;
};

} // namespace Snaprill
