#pragma once

#include "Quillvox/Services/Speech/SpeechFailure.h"

#include <QLocale>
#include <QStringList>

// The dictation languages that local recognition accepts. The model on this platform is the
// US-English one, so English is the only one.
namespace LocalSpeechLanguage {

QStringList supported();

// The code a locale is checked by: its ISO 639 language code ("en" for English of any region),
// or its whole name when it has no language.
QString code(const QLocale& locale);

// Nothing when the locale's language is supported, else `unsupportedLanguage` with its code.
std::optional<SpeechFailure> validate(const QLocale& locale);

} // namespace LocalSpeechLanguage
