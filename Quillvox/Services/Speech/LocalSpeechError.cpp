/*
 * Turns local speech failures into sentences for the user and into plain names that can be read
 * back. message() picks the sentence by code and uses the payload only for an unsupported
 * language. toString() and fromString() search one shared table, so the two directions cannot
 * disagree.
 */
#include "Quillvox/Services/Speech/LocalSpeechError.h"

#include <array>
#include <utility>

namespace {
// A new code needs a row here and a larger array size; without the row, toString() returns an
// empty string for it and fromString() cannot produce it.
constexpr std::array<std::pair<LocalSpeechError::Code, const char*>, 6> kNames { {
    { LocalSpeechError::Code::unsupportedLanguage, "unsupportedLanguage" },
    { LocalSpeechError::Code::invalidDownload, "invalidDownload" },
    { LocalSpeechError::Code::invalidManifest, "invalidManifest" },
    { LocalSpeechError::Code::needsDownload, "needsDownload" },
    { LocalSpeechError::Code::busy, "busy" },
    { LocalSpeechError::Code::emptyResult, "emptyResult" },
} };
} // namespace

QString LocalSpeechError::message() const
{
    // There is no default case, so a compiler that checks enum switches can point out a code
    // without a sentence.
    switch (code) {
    case Code::unsupportedLanguage:
        // Only the English model is offered, so the sentence names the one way out.
        return QStringLiteral("Local speech does not support ") + payload
            + QStringLiteral(". Local speech understands English (en) only; choose English as the dictation "
                             "language.");
    case Code::invalidDownload:
        return QStringLiteral("The speech download could not be verified. Please try again.");
    case Code::invalidManifest:
        return QStringLiteral("Speech model information is missing. Reinstall Quillvox.");
    case Code::needsDownload:
        return QStringLiteral("Download the speech model in Quillvox Settings before recording.");
    case Code::busy:
        return QStringLiteral("Finishing the previous recording. Your audio is kept for retry.");
    case Code::emptyResult:
        return QStringLiteral("No speech was recognized. Your audio is kept for retry.");
    }
    return {};
}

QString LocalSpeechError::toString(Code code)
{
    for (const auto& [c, name] : kNames) {
        if (c == code)
            return QString::fromLatin1(name);
    }
    return {};
}

std::optional<LocalSpeechError::Code> LocalSpeechError::fromString(const QString& text)
{
    // The comparison is exact, including case: "busy" is found, "Busy" gives nullopt.
    for (const auto& [c, name] : kNames) {
        if (text == QLatin1String(name))
            return c;
    }
    return std::nullopt;
}
