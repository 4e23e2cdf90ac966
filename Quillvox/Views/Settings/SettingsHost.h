#pragma once

#include "Family/Clay/SoundVolumeSetting.h"
#include "Quillvox/Services/Settings/SettingsStore.h"
#include "Quillvox/Services/Speech/LocalSpeechModelStore.h"
#include "Quillvox/Services/System/PermissionCoordinator.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <optional>

namespace Quillvox {

class AppModel;

// What the settings window is made from, as the coordinator hands it over: the stores and the two
// actions, and copies of the two family values it shows (whether the screenshot program is
// there, the text about an older one). The copies follow the model, take its values at once and
// change only when the value does, so that the rest of the model (levels, live words) never
// touches the window.
class SettingsHost : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The program makes the settings window's host.")
    Q_PROPERTY(SettingsStore* settings READ settings CONSTANT)
    Q_PROPERTY(PermissionCoordinator* permissions READ permissions CONSTANT)
    Q_PROPERTY(LocalSpeechModelStore* speech READ speech CONSTANT)
    Q_PROPERTY(Family::SoundVolumeSetting* volume READ volume CONSTANT)
    Q_PROPERTY(bool screenshotAvailable READ screenshotAvailable NOTIFY screenshotAvailableChanged)
    // Empty when there is none.
    Q_PROPERTY(QString compatibilityIssue READ compatibilityIssue NOTIFY compatibilityIssueChanged)
    Q_PROPERTY(bool legacySnaprillRunning READ legacySnaprillRunning NOTIFY compatibilityIssueChanged)
    // Whether the program has a history to open yet.
    Q_PROPERTY(bool historyAvailable READ historyAvailable CONSTANT)

public:
    struct Parts {
        AppModel& model;
        SettingsStore& settings;
        PermissionCoordinator& permissions;
        LocalSpeechModelStore& speech;
        Family::SoundVolumeSetting& volume;
        bool historyAvailable = false;
    };

    explicit SettingsHost(Parts parts, QObject* parent = nullptr);

    SettingsStore* settings() const { return &m_parts.settings; }
    PermissionCoordinator* permissions() const { return &m_parts.permissions; }
    LocalSpeechModelStore* speech() const { return &m_parts.speech; }
    Family::SoundVolumeSetting* volume() const { return &m_parts.volume; }
    bool screenshotAvailable() const { return m_screenshotAvailable; }
    QString compatibilityIssue() const { return m_compatibilityIssue.value_or(QString()); }
    bool historyAvailable() const { return m_parts.historyAvailable; }
    // An older screenshot program without the family protocol runs now: the compatibility text
    // is there exactly then, and follows the screenshot program's presence as the model does.
    bool legacySnaprillRunning() const { return m_compatibilityIssue.has_value(); }

    // The settings view's two buttons.
    Q_INVOKABLE void openPermissions() { onPermissions(); }
    Q_INVOKABLE void openHistory() { onHistory(); }
    std::function<void()> onPermissions = [] {};
    std::function<void()> onHistory = [] {};

signals:
    void screenshotAvailableChanged();
    void compatibilityIssueChanged();

private:
    void copyScreenshotAvailable();
    void copyCompatibilityIssue();

    Parts m_parts;
    bool m_screenshotAvailable = false;
    std::optional<QString> m_compatibilityIssue;
};

} // namespace Quillvox
