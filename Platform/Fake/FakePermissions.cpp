#include "Platform/Fake/FakePermissions.h"

#include <utility>

namespace Platform {

Permissions::MicrophoneStatus FakePermissions::microphoneStatus()
{
    ++statusReads;
    return microphone;
}

Permissions::SpeechStatus FakePermissions::speechStatus()
{
    ++statusReads;
    return speech;
}

bool FakePermissions::checkAccessibility(bool prompt)
{
    accessibilityChecks.append(prompt);
    if (prompt && !accessibilityTrusted) {
        ++accessibilityPrompts;
        accessibilityTrusted = accessibilityGrant;
    }
    return accessibilityTrusted;
}

void FakePermissions::requestMicrophoneAccess(std::function<void(bool granted)> done)
{
    ++microphoneRequests;
    m_pending.append([this, done = std::move(done)] {
        if (microphone == MicrophoneStatus::notDetermined) {
            ++microphonePrompts;
            microphone = microphoneGrant ? MicrophoneStatus::authorized : MicrophoneStatus::denied;
        }
        if (done)
            done(microphone == MicrophoneStatus::authorized);
    });
}

void FakePermissions::requestSpeechAuthorization(std::function<void(SpeechStatus status)> done)
{
    ++speechRequests;
    m_pending.append([this, done = std::move(done)] {
        if (speech == SpeechStatus::notDetermined) {
            ++speechPrompts;
            speech = speechGrant ? SpeechStatus::authorized : SpeechStatus::denied;
        }
        if (done)
            done(speech);
    });
}

int FakePermissions::answerRequests()
{
    const QList<std::function<void()>> pending = std::exchange(m_pending, {});
    for (const auto& answer : pending)
        answer();
    return static_cast<int>(pending.size());
}

} // namespace Platform
