#pragma once

#include <QObject>
#include <QString>
#include <functional>

class ClipAppModel;
Q_MOC_INCLUDE("StashwellApp/ClipAppModel.h")

// What the settings window is bound to: the model's values to show, and every switch, segment
// and button of the view turned into a call. The view never writes the model itself: an edited
// value comes here, which writes it and tells the controller when a change needs more than the
// stored flag (the history's retention, the login item).
class SettingsRoot : public QObject {
    Q_OBJECT
    Q_PROPERTY(ClipAppModel* model READ model CONSTANT)
    Q_PROPERTY(QString version READ version CONSTANT)
    // Whether the reactions' GIF connection window exists in this program.
    Q_PROPERTY(bool canSetUpReactions READ canSetUpReactions CONSTANT)
public:
    // `canSetUpReactions`: the program offers reactions, so the GIF connection window exists.
    SettingsRoot(
        ClipAppModel& model, QString version, bool canSetUpReactions = false, QObject* parent = nullptr);

    ClipAppModel* model() const { return &m_model; }
    QString version() const { return m_version; }
    bool canSetUpReactions() const { return m_canSetUpReactions; }

    // "1.2 alpha · 34", with "Unknown" and "?" for what is missing.
    static QString versionText(const QString& shortVersion, const QString& build);

    Q_INVOKABLE void editCaptureEnabled(bool enabled);
    Q_INVOKABLE void editReactionsEnabled(bool enabled);
    Q_INVOKABLE void editRetentionDays(int days);
    Q_INVOKABLE void editOpenAtLogin(bool enabled);
    Q_INVOKABLE void openAccess() { onAccess(); }
    Q_INVOKABLE void recordShortcut() { onShortcut(); }
    Q_INVOKABLE void openWheelSettings() { onWheelSettings(); }
    Q_INVOKABLE void clearHistory() { onClearHistory(); }
    Q_INVOKABLE void setUpReactions() { onSetUpReactions(); }

    std::function<void()> onAccess = [] {};
    std::function<void()> onShortcut = [] {};
    std::function<void()> onWheelSettings = [] {};
    std::function<void()> onClearHistory = [] {};
    std::function<void()> onSetUpReactions = [] {};
    // The retention changed to these days (after the model has them).
    std::function<void(int days)> onRetention = [](int) {};
    // The user switched open-at-login; the model already shows the new value.
    std::function<void(bool enabled)> onOpenAtLogin = [](bool) {};

private:
    ClipAppModel& m_model;
    QString m_version;
    bool m_canSetUpReactions = false;
};
