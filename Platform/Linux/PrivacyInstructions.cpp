/*
 * Picks a title and a body text for one privacy anchor and returns them by value, so no state is
 * kept between calls. The numbered steps come from two helpers because the single-topic answers
 * and the combined one share them, and a change to a helper shows in both. Each branch puts its
 * own introduction in front of the steps.
 */
#include "Platform/Linux/PrivacyInstructions.h"

#include "Platform/Permissions.h"

namespace Platform {

namespace {

// Has no line break at either end: the caller adds the blank lines around it, and the combined
// text relies on that to place its next heading.
QString microphoneSteps()
{
    return QStringLiteral(
        "1. Connect a microphone or a headset.\n"
        "2. Open Settings → Sound and choose it as the input device.\n"
        "3. Make sure the input is not muted and its volume is up.\n\n"
        "Dictation picks up the microphone as soon as it is there; there is no need to restart.");
}

QString accessibilitySteps()
{
    return QStringLiteral(
        "1. Open Settings → Accessibility and turn on assistive technologies (on GNOME, "
        "switching on any accessibility feature, such as the screen reader, does it). Or run:\n"
        "     gsettings set org.gnome.desktop.interface toolkit-accessibility true\n"
        "2. If the accessibility bus is missing altogether, install the package at-spi2-core.\n"
        "3. Log out and back in, so that every program joins the accessibility bus.");
}

} // namespace

std::optional<PrivacyInstructions> privacyInstructions(
    const QString& anchor, const QString& accessibilityReason)
{
    // The comparison is exact and case-sensitive, so a shorter anchor does not match a longer one
    // that begins with it.
    if (anchor == QLatin1String(Permissions::kMicrophoneAnchor))
        return PrivacyInstructions { QStringLiteral("Microphone"),
            QStringLiteral("Recording needs a microphone, and none is available right now.\n\n")
                + microphoneSteps() };
    if (anchor == QLatin1String(Permissions::kSpeechRecognitionAnchor))
        return PrivacyInstructions { QStringLiteral("Speech recognition"),
            QStringLiteral("Speech is recognised on this computer; nothing leaves it and no permission "
                           "is needed.\n\n"
                           "If dictation reports a speech recognition problem, open the dictation "
                           "settings and check that the speech model is installed.") };
    // A null and an empty reason both count as not given. A reason "X" yields "X", a blank line,
    // then the steps, so it should not end in a line break itself.
    if (anchor == QLatin1String(Permissions::kAccessibilityAnchor))
        return PrivacyInstructions { QStringLiteral("Accessibility"),
            (accessibilityReason.isEmpty()
                    ? QStringLiteral("Finding the text field you are typing in and pasting into it needs the "
                                     "desktop's accessibility support (assistive technologies).")
                    : accessibilityReason)
                + QStringLiteral("\n\n") + accessibilitySteps() };
    // `accessibilityReason` is not used here, even when the caller passes one.
    if (anchor == QLatin1String(Permissions::kGeneralAnchor))
        return PrivacyInstructions { QStringLiteral("Privacy"),
            QStringLiteral("Dictation needs a microphone to record, and the desktop's accessibility "
                           "support to paste into the text field you are typing in.\n\n"
                           "Microphone\n")
                + microphoneSteps() + QStringLiteral("\n\nAccessibility\n") + accessibilitySteps() };
    // The result is empty here, so callers must test it before reading the title or text.
    return std::nullopt;
}

} // namespace Platform
