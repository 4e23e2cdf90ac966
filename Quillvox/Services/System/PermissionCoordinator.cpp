/*
 * Holds the last known answers to four permission questions and announces an answer only when it
 * differs from the one held. A microphone or speech request that reaches the desktop ends in a
 * full refresh, while an Accessibility request publishes just its own value. When the trust queue
 * exists, the Accessibility question is put there and its answer posted back to the main thread,
 * where a generation number decides whether it is still the latest.
 */
#include "Quillvox/Services/System/PermissionCoordinator.h"

#include "Platform/MainThread.h"

#include <QPointer>
#include <utility>

PermissionCoordinator::PermissionCoordinator(
    Platform::Permissions& permissions, bool askOffMainThread, QObject* parent)
    : QObject(parent)
    , m_permissions(permissions)
    , m_microphoneStatus(permissions.microphoneStatus())
    , m_speechStatus(permissions.speechStatus())
    , m_accessibilityTrusted(permissions.isAccessibilityTrusted())
    , m_canListenForInput(permissions.canListenForInput())
{
    // The reads above have already asked about Accessibility on the calling thread; the queue
    // serves only later questions.
    if (askOffMainThread)
        m_trustQueue
            = std::make_unique<Platform::SerialQueue>(QStringLiteral("com.larkwen.quillvox.permissions"));
}

PermissionCoordinator::~PermissionCoordinator() = default;

void PermissionCoordinator::refresh()
{
    const MicrophoneStatus microphone = m_permissions.microphoneStatus();
    // The new value is stored before the signal goes out, so a slot that reads the property sees
    // it.
    if (std::exchange(m_microphoneStatus, microphone) != microphone)
        emit microphoneStatusChanged();
    const SpeechStatus speech = m_permissions.speechStatus();
    if (std::exchange(m_speechStatus, speech) != speech)
        emit speechStatusChanged();
    if (m_trustQueue) {
        // If two refreshes are under way with numbers 1 and 2, the counter stands at 2 when the
        // first answer arrives, so that answer is dropped.
        const quint64 generation = ++m_trustGeneration;
        Platform::SerialQueue* queue = m_trustQueue.get();
        // The permissions object is held by reference and must outlive work still on the queue;
        // the coordinator is reached only through the QPointer, on the main thread.
        queue->post([self = QPointer(this), &permissions = m_permissions, generation] {
            const bool trusted = permissions.isAccessibilityTrusted();
            Platform::postToMain([self, trusted, generation] {
                if (self && self->m_trustGeneration == generation)
                    self->publishAccessibilityTrusted(trusted);
            });
        });
    } else {
        publishAccessibilityTrusted(m_permissions.isAccessibilityTrusted());
    }
    const bool listen = m_permissions.canListenForInput();
    if (std::exchange(m_canListenForInput, listen) != listen)
        emit canListenForInputChanged();
}

void PermissionCoordinator::publishAccessibilityTrusted(bool trusted)
{
    if (std::exchange(m_accessibilityTrusted, trusted) != trusted)
        emit accessibilityTrustedChanged();
}

void PermissionCoordinator::requestMicrophone(std::function<void(bool granted)> done)
{
    // The status remembered from the last refresh decides here, not a new question to the desktop.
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
        // Refreshed first, so that the properties are current when done runs; with a trust queue
        // the Accessibility value may still be on its way.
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

void PermissionCoordinator::requestAccessibility(std::function<void(bool trusted)> done)
{
    // A later answer of an earlier refresh must not undo this one.
    const quint64 generation = ++m_trustGeneration;
    auto answer = [this, generation, done = std::move(done)](bool trusted) {
        // A newer question stops only the publishing; the caller still gets the answer to its own
        // request.
        if (m_trustGeneration == generation)
            publishAccessibilityTrusted(trusted);
        if (done)
            done(trusted);
    };
    if (!m_trustQueue) {
        answer(m_permissions.checkAccessibility(true));
        return;
    }
    // Switching accessibility on is a call to the desktop's bus: made on the queue, answered here.
    m_trustQueue->post(
        [self = QPointer(this), &permissions = m_permissions, answer = std::move(answer)]() mutable {
            const bool trusted = permissions.checkAccessibility(true);
            Platform::postToMain([self, trusted, answer = std::move(answer)] {
                // The answer holds a bare this, so it may run only after this check.
                if (self)
                    answer(trusted);
            });
        });
}

void PermissionCoordinator::openPrivacySettings(const QString& anchor)
{
    m_permissions.openPrivacySettings(anchor);
}
