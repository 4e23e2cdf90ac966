#include "Quillvox/Services/PermissionCoordinator.h"

#include <QPointer>

PermissionCoordinator::PermissionCoordinator(Platform::Permissions& permissions, QObject* parent)
    : QObject(parent)
    , m_permissions(permissions)
    , m_microphoneStatus(permissions.microphoneStatus())
    , m_speechStatus(permissions.speechStatus())
    , m_accessibilityTrusted(permissions.isAccessibilityTrusted())
    , m_canListenForInput(permissions.canListenForInput())
{
}

void PermissionCoordinator::refresh()
{
    // Every value is published even when it did not change: observers such as the family
    // readiness treat a refresh as the moment to look again.
    m_microphoneStatus = m_permissions.microphoneStatus();
    emit microphoneStatusChanged();
    m_speechStatus = m_permissions.speechStatus();
    emit speechStatusChanged();
    m_accessibilityTrusted = m_permissions.isAccessibilityTrusted();
    emit accessibilityTrustedChanged();
    m_canListenForInput = m_permissions.canListenForInput();
    emit canListenForInputChanged();
}

void PermissionCoordinator::requestMicrophone(std::function<void(bool granted)> done)
{
    if (m_microphoneStatus == MicrophoneStatus::denied) {
        // Asking again would change nothing; the user has to grant it where it was refused.
        openPrivacySettings(QString::fromLatin1(Platform::Permissions::kMicrophoneAnchor));
        if (done)
            done(false);
        return;
    }
    m_permissions.requestMicrophoneAccess([self = QPointer(this), done = std::move(done)](bool granted) {
        if (!self)
            return;
        self->refresh();
        if (done)
            done(granted);
    });
}

void PermissionCoordinator::requestSpeech(std::function<void(bool authorized)> done)
{
    if (m_speechStatus == SpeechStatus::denied) {
        openPrivacySettings(QString::fromLatin1(Platform::Permissions::kSpeechRecognitionAnchor));
        if (done)
            done(false);
        return;
    }
    m_permissions.requestSpeechAuthorization(
        [self = QPointer(this), done = std::move(done)](SpeechStatus status) {
            if (!self)
                return;
            self->refresh();
            // A restricted answer is as good as a refusal here, but there is nothing the user
            // could switch, so no instructions are shown.
            if (done)
                done(status == SpeechStatus::authorized);
        });
}

bool PermissionCoordinator::requestAccessibility()
{
    m_accessibilityTrusted = m_permissions.checkAccessibility(true);
    emit accessibilityTrustedChanged();
    return m_accessibilityTrusted;
}

void PermissionCoordinator::openPrivacySettings(const QString& anchor)
{
    m_permissions.openPrivacySettings(anchor);
}
