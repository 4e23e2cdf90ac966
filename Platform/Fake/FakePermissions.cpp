/*
 * Scripts the answers a desktop gives about permissions and counts what was asked. Microphone and
 * speech requests wait as closures in m_pending until answerRequests() runs them, accessibility
 * reads go out through postToMain, and announceAccessibility() calls its watchers directly.
 */
#include "Platform/Fake/FakePermissions.h"

#include "Platform/MainThread.h"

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
    // The grant applies only through a prompt: with trust off and accessibilityGrant on, a check
    // without prompt returns false, while one with prompt returns true and leaves the trust on.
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
        // Tested when the answer runs, so two requests queued while undetermined prompt once: the
        // first settles the status and the second reports it.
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

void FakePermissions::readAccessibility(std::function<void(bool trusted)> done)
{
    ++accessibilityReads;
    // A test may end before the answer is delivered: the answer then finds the fake gone.
    std::weak_ptr<FakePermissions*> self = m_self;
    postToMain([self, done = std::move(done)] {
        if (const auto fake = self.lock())
            done((*fake)->accessibilityTrusted);
    });
}

std::shared_ptr<void> FakePermissions::watchAccessibility(std::function<void(bool trusted)> changed)
{
    // The returned pointer is the only lasting owner; dropping it ends the watch.
    auto watch = std::make_shared<std::function<void(bool)>>(std::move(changed));
    m_watches.push_back(watch);
    return watch;
}

void FakePermissions::announceAccessibility(bool trusted)
{
    accessibilityTrusted = trusted;
    // Iterates over a copy because a callback may add a watch, which could reallocate m_watches.
    const auto watches = m_watches;
    for (const auto& weak : watches) {
        if (const auto watch = weak.lock())
            (*watch)(trusted);
    }
}

int FakePermissions::answerRequests()
{
    // Emptied first, so a request made inside a callback waits for the next call and is not
    // counted here.
    const QList<std::function<void()>> pending = std::exchange(m_pending, {});
    for (const auto& answer : pending)
        answer();
    return static_cast<int>(pending.size());
}

} // namespace Platform
