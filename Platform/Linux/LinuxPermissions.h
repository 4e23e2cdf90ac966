#pragma once

#include "Platform/Accessibility.h"
#include "Platform/Permissions.h"

#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>

namespace Platform {

// Permissions as a Linux desktop grants them. There is no per-program consent for the
// microphone, for speech (recognised on this computer) or for listening to input on X11, so
// those answer what is true: a microphone is usable when the sound server has an input device.
// Accessibility is the AT-SPI bus being up and switched on; prompting switches it on. The
// desktop has no privacy pane to open, so opening one shows our own instructions instead, in a
// window that needs a QApplication.
// Follows the accessibility bus's switch: org.a11y.Status announces each change of IsEnabled.
class AccessibilityStatusWatch final : public QObject {
    Q_OBJECT
public:
    explicit AccessibilityStatusWatch(std::function<void(bool)> changed);
    ~AccessibilityStatusWatch() override;

private slots:
    void propertiesChanged(
        const QString& interface, const QVariantMap& changed, const QStringList& invalidated);

private:
    std::function<void(bool)> m_changed;
    std::optional<bool> m_last;
};

class LinuxPermissions final : public Permissions {
public:
    explicit LinuxPermissions(Accessibility& accessibility);
    ~LinuxPermissions() override;

    MicrophoneStatus microphoneStatus() override;
    SpeechStatus speechStatus() override;
    bool checkAccessibility(bool prompt) override;
    bool canListenForInput() override;
    void requestMicrophoneAccess(std::function<void(bool granted)> done) override;
    void requestSpeechAuthorization(std::function<void(SpeechStatus status)> done) override;
    void openPrivacySettings(const QString& anchor) override;
    void readAccessibility(std::function<void(bool trusted)> done) override;
    std::shared_ptr<void> watchAccessibility(std::function<void(bool trusted)> changed) override;
    void setAccessibilityReason(const QString& reason) override { m_accessibilityReason = reason; }

    // The one instructions window, once it has been shown; for tests.
    QMessageBox* instructionsWindow() const { return m_window; }

private:
    Accessibility& m_accessibility;
    QPointer<QMessageBox> m_window;
    QString m_accessibilityReason;
};

} // namespace Platform
