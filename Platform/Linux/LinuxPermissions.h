#pragma once

#include "Platform/Accessibility.h"
#include "Platform/Permissions.h"

#include <QMessageBox>
#include <QPointer>

namespace Platform {

// Permissions as a Linux desktop grants them. There is no per-program consent for the
// microphone, for speech (recognised on this computer) or for listening to input on X11, so
// those answer what is true: a microphone is usable when the sound server has an input device.
// Accessibility is the AT-SPI bus being up and switched on; prompting switches it on. The
// desktop has no privacy pane to open, so opening one shows our own instructions instead, in a
// window that needs a QApplication.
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

    // The one instructions window, once it has been shown; for tests.
    QMessageBox* instructionsWindow() const { return m_window; }

private:
    Accessibility& m_accessibility;
    QPointer<QMessageBox> m_window;
};

} // namespace Platform
