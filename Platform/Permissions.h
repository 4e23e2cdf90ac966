#pragma once

#include <QString>
#include <functional>
#include <memory>

namespace Platform {

// What the desktop lets the dictation program do: record the microphone, recognise speech,
// read and drive other programs (Accessibility), and listen to global input. The statuses keep
// the raw numbers the programs compare and show, which is why the two orders differ.
class Permissions {
public:
    enum class MicrophoneStatus { notDetermined = 0, restricted = 1, denied = 2, authorized = 3 };
    enum class SpeechStatus { notDetermined = 0, denied = 1, restricted = 2, authorized = 3 };

    // Privacy places the programs point the user at.
    static constexpr const char* kMicrophoneAnchor = "Privacy_Microphone";
    static constexpr const char* kSpeechRecognitionAnchor = "Privacy_SpeechRecognition";
    static constexpr const char* kAccessibilityAnchor = "Privacy_Accessibility";
    static constexpr const char* kGeneralAnchor = "Privacy";

    virtual ~Permissions() = default;

    virtual MicrophoneStatus microphoneStatus() = 0;
    virtual SpeechStatus speechStatus() = 0;
    // Whether this program is trusted for Accessibility. With `prompt`, an untrusted program
    // asks the desktop for it first; the answer is the trust after asking.
    virtual bool checkAccessibility(bool prompt) = 0;
    bool isAccessibilityTrusted() { return checkAccessibility(false); }
    virtual bool canListenForInput() = 0;

    // The Accessibility trust without waiting for the desktop: `done` runs later on the main
    // thread, exactly once, with the answer.
    virtual void readAccessibility(std::function<void(bool trusted)> done) = 0;
    // `changed` runs on the main thread with the new trust each time the desktop announces that
    // it changed, for as long as the returned watch is kept.
    [[nodiscard]] virtual std::shared_ptr<void> watchAccessibility(std::function<void(bool trusted)> changed)
        = 0;
    // Why this program needs Accessibility, in the program's own words: the instructions that
    // opening its privacy place shows start with it. Empty keeps the family's general reason.
    virtual void setAccessibilityReason(const QString& reason) = 0;

    // Ask for access; the desktop may ask the user. `done` runs later, on the main thread, with
    // whether recording is allowed / the resulting speech status.
    virtual void requestMicrophoneAccess(std::function<void(bool granted)> done) = 0;
    virtual void requestSpeechAuthorization(std::function<void(SpeechStatus status)> done) = 0;

    // Shows the user where to grant what the anchor names. An anchor the desktop does not know
    // opens nothing; nothing is reported either way.
    virtual void openPrivacySettings(const QString& anchor) = 0;
};

} // namespace Platform
