#pragma once

#include <QString>
#include <optional>

namespace Platform {

// What to tell a Linux user who has to grant something by hand: the desktop has no privacy
// pane to open, so the program explains where the switch is instead.
struct PrivacyInstructions {
    QString title;
    QString text;
};

// The instructions for a privacy anchor ("Privacy_Microphone", "Privacy_SpeechRecognition",
// "Privacy_Accessibility", or "Privacy" for everything the program needs); nothing for an anchor
// we do not know. `accessibilityReason`, when given, is the program's own reason for
// Accessibility and replaces the dictation program's.
std::optional<PrivacyInstructions> privacyInstructions(
    const QString& anchor, const QString& accessibilityReason = QString());

} // namespace Platform
