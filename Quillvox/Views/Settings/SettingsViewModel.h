#pragma once

#include "Family/Clay/SoundVolumeSetting.h"
#include "Quillvox/Services/Settings/SettingsStore.h"
#include "Quillvox/Services/Speech/LocalSpeechModelStore.h"
#include "Quillvox/Services/System/PermissionCoordinator.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <optional>

namespace Quillvox {

// The settings window's rules, in C++ so that they are checked exactly: whether dictation is
// ready, which option each segmented row marks and what choosing one writes, and the outcome of
// switching open at login. The window binds the plain settings straight to the store; everything
// that needs a rule goes through here. Choices only ever write what the user picked: a stored
// value that matches no option marks none and is left as it is.
class SettingsViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(SettingsStore* settings READ settings WRITE setSettings NOTIFY inputsChanged)
    Q_PROPERTY(PermissionCoordinator* permissions READ permissions WRITE setPermissions NOTIFY inputsChanged)
    Q_PROPERTY(LocalSpeechModelStore* speech READ speech WRITE setSpeech NOTIFY inputsChanged)
    Q_PROPERTY(Family::SoundVolumeSetting* volume READ volume WRITE setVolume NOTIFY inputsChanged)
    Q_PROPERTY(bool screenshotAvailable READ screenshotAvailable WRITE setScreenshotAvailable NOTIFY
            screenshotAvailableChanged)

    Q_PROPERTY(bool accessReady READ accessReady NOTIFY statusChanged)
    Q_PROPERTY(bool ready READ ready NOTIFY statusChanged)
    Q_PROPERTY(QString statusText READ statusText NOTIFY statusChanged)
    Q_PROPERTY(QString versionText READ versionText CONSTANT)

    Q_PROPERTY(QString liveWords READ liveWords NOTIFY valuesChanged)
    Q_PROPERTY(QString thoughtDots READ thoughtDots NOTIFY valuesChanged)
    Q_PROPERTY(QVariantList archiveOptions READ archiveOptions NOTIFY valuesChanged)
    Q_PROPERTY(QVariant wheelSizeSelection READ wheelSizeSelection NOTIFY valuesChanged)
    Q_PROPERTY(QVariantList centerOptions READ centerOptions NOTIFY centerOptionsChanged)
    Q_PROPERTY(QString centerSelection READ centerSelection NOTIFY valuesChanged)
    Q_PROPERTY(bool soundOn READ soundOn NOTIFY valuesChanged)
    Q_PROPERTY(QVariant soundVolume READ soundVolume NOTIFY valuesChanged)

    Q_PROPERTY(QString loginError READ loginError NOTIFY loginErrorChanged)

public:
    explicit SettingsViewModel(QObject* parent = nullptr);

    SettingsStore* settings() const { return m_settings; }
    void setSettings(SettingsStore* settings);
    PermissionCoordinator* permissions() const { return m_permissions; }
    void setPermissions(PermissionCoordinator* permissions);
    LocalSpeechModelStore* speech() const { return m_speech; }
    void setSpeech(LocalSpeechModelStore* speech);
    Family::SoundVolumeSetting* volume() const { return m_volume; }
    void setVolume(Family::SoundVolumeSetting* volume);
    bool screenshotAvailable() const { return m_screenshotAvailable; }
    void setScreenshotAvailable(bool available);

    // Microphone and speech allowed and Accessibility trusted.
    bool accessReady() const { return allowsDictation(m_permissions); }
    static bool allowsDictation(const PermissionCoordinator* permissions);
    // Access ready and the speech model loaded.
    bool ready() const;
    // "Ready", "Speech setup" or "Needs access".
    QString statusText() const;
    // The program's version, or "Development" when it has none.
    static QString versionText();

    // The raw value of the live-words mode: "expand", "line" or "off".
    QString liveWords() const;
    // "never", "always" or "hover".
    QString thoughtDots() const;
    // [{title, value}]: "2m", "5m", "10m", "Never", with "1m" or "3m" in front while that odd
    // value is stored.
    QVariantList archiveOptions() const;
    // The option nearest the stored size (170, 210 or 270; the smaller on a tie).
    QVariant wheelSizeSelection() const;
    // "Last used" and "Voice", and "Shot" while the screenshot program is there.
    QVariantList centerOptions() const;
    // "last", or the preferred action's raw value.
    QString centerSelection() const;
    bool soundOn() const;
    QVariant soundVolume() const;
    QString loginError() const { return m_loginError.value_or(QString()); }

    Q_INVOKABLE void chooseLiveWords(const QString& mode);
    Q_INVOKABLE void chooseThoughtDots(const QString& choice);
    Q_INVOKABLE void chooseWheelSize(double size);
    Q_INVOKABLE void chooseCenter(const QString& choice);
    Q_INVOKABLE void chooseSoundVolume(double volume);
    Q_INVOKABLE void chooseSound(bool on);
    // Switches open at login; a failure lands in `loginError`.
    Q_INVOKABLE void chooseOpenAtLogin(bool enabled);
    Q_INVOKABLE void clearLoginError();
    // Re-reads what the desktop allows (the window calls it when it appears).
    Q_INVOKABLE void refresh();

signals:
    void inputsChanged();
    void screenshotAvailableChanged();
    void statusChanged();
    void valuesChanged();
    void centerOptionsChanged();
    void loginErrorChanged();

private:
    void rewire();

    QPointer<SettingsStore> m_settings;
    QPointer<PermissionCoordinator> m_permissions;
    QPointer<LocalSpeechModelStore> m_speech;
    QPointer<Family::SoundVolumeSetting> m_volume;
    bool m_screenshotAvailable = false;
    std::optional<QString> m_loginError;
    QList<QMetaObject::Connection> m_connections;
};

} // namespace Quillvox
