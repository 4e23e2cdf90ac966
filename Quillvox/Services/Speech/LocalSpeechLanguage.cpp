/*
 * Reduces a locale to a language code and checks it against a fixed list, so the region plays no
 * part: en_GB gives "en" and passes, de_DE gives "de" and fails.
 */
#include "Quillvox/Services/Speech/LocalSpeechLanguage.h"

namespace LocalSpeechLanguage {

QStringList supported()
{
    return { QStringLiteral("en") };
}

QString code(const QLocale& locale)
{
    if (locale.language() == QLocale::AnyLanguage || locale.language() == QLocale::C)
        return locale.name();
    const QString iso = QLocale::languageToCode(locale.language(), QLocale::ISO639Part1);
    // A language without a two-letter code gets its longer code, so the failure still names it.
    return iso.isEmpty() ? QLocale::languageToCode(locale.language()) : iso;
}

std::optional<SpeechFailure> validate(const QLocale& locale)
{
    const QString languageCode = code(locale);
    if (supported().contains(languageCode, Qt::CaseSensitive))
        return std::nullopt;
    return SpeechFailure::local(LocalSpeechError::unsupportedLanguage(languageCode));
}

} // namespace LocalSpeechLanguage
