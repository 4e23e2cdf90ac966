#pragma once

#include "Platform/Permissions.h"

#include <QList>
#include <QStringList>
#include <memory>
#include <vector>

namespace Platform {

// Permissions a test scripts. Requests behave like a desktop that asks the user only while a
// status is not determined: the user's answer is `microphoneGrant` / `speechGrant`, and the
// status becomes authorized or denied; any other status answers as it stands. Answers are held
// until answerRequests(), so a test decides when they arrive (and can let the asker go first).
class FakePermissions final : public Permissions {
public:
    MicrophoneStatus microphone = MicrophoneStatus::notDetermined;
    SpeechStatus speech = SpeechStatus::notDetermined;
    bool accessibilityTrusted = false;
    bool inputListening = false;
    // What the user answers when asked.
    bool microphoneGrant = true;
    bool speechGrant = true;
    bool accessibilityGrant = true;

    // What was asked.
    int statusReads = 0;
    int microphoneRequests = 0;
    int speechRequests = 0;
    int microphonePrompts = 0;
    int speechPrompts = 0;
    int accessibilityPrompts = 0;
    QList<bool> accessibilityChecks; // the prompt flag of each check
    QStringList openedAnchors;

    MicrophoneStatus microphoneStatus() override;
    SpeechStatus speechStatus() override;
    bool checkAccessibility(bool prompt) override;
    bool canListenForInput() override { return inputListening; }
    void requestMicrophoneAccess(std::function<void(bool granted)> done) override;
    void requestSpeechAuthorization(std::function<void(SpeechStatus status)> done) override;
    void openPrivacySettings(const QString& anchor) override { openedAnchors.append(anchor); }
    // Answers on the main thread, with the trust as it is when the answer goes out.
    void readAccessibility(std::function<void(bool trusted)> done) override;
    std::shared_ptr<void> watchAccessibility(std::function<void(bool trusted)> changed) override;
    void setAccessibilityReason(const QString& reason) override { accessibilityReason = reason; }
    QString accessibilityReason;
    int accessibilityReads = 0;

    // The desktop switches Accessibility on or off: the trust changes and the watches hear it.
    void announceAccessibility(bool trusted);

    // Delivers every held answer, in the order asked; answers how many there were.
    int answerRequests();
    int pendingRequests() const { return static_cast<int>(m_pending.size()); }

private:
    QList<std::function<void()>> m_pending;
    std::vector<std::weak_ptr<std::function<void(bool)>>> m_watches;
    std::shared_ptr<FakePermissions*> m_self = std::make_shared<FakePermissions*>(this);
};

} // namespace Platform
