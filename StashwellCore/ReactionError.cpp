/*
 * Turns an error code into its fixed user-facing sentence. The switch has no default, so a
 * compiler that checks enum switches can point out a new code that lacks a sentence.
 */
#include "StashwellCore/ReactionError.h"

QString ReactionError::message() const
{
    switch (code) {
    case Code::httpStatus:
        return QStringLiteral("The GIF service is unavailable. Try again shortly.");
    case Code::missingAPIKey:
        return QStringLiteral("GIF search isn\u2019t connected yet.");
    case Code::invalidResponse:
        return QStringLiteral("The GIF service returned an unreadable response.");
    case Code::unsafeURL:
        return QStringLiteral("This media address is not supported.");
    case Code::tooLarge:
        return QStringLiteral("This GIF is too large. Choose a smaller one.");
    case Code::unsupportedAdvertisement:
        return QStringLiteral("This GIF feed requires a provider integration update.");
    case Code::corruptStore:
        return QStringLiteral("Saved reactions could not be read. The original file was preserved.");
    }
    // Reached only when the code holds a value outside the enumerators; the result is then an
    // empty string.
    return {};
}
