#pragma once

#include <QString>
#include <optional>

// The failures of local speech recognition, each with the sentence the user sees.
struct LocalSpeechError {
    enum class Code {
        unsupportedLanguage,
        invalidDownload,
        invalidManifest,
        needsDownload,
        busy,
        emptyResult
    };

    Code code;
    // The language code of `unsupportedLanguage`, the relative file name of `invalidDownload`
    // (which never reaches the user).
    QString payload;

    static LocalSpeechError unsupportedLanguage(const QString& code)
    {
        return { Code::unsupportedLanguage, code };
    }
    static LocalSpeechError invalidDownload(const QString& file) { return { Code::invalidDownload, file }; }
    static LocalSpeechError invalidManifest() { return { Code::invalidManifest, {} }; }
    static LocalSpeechError needsDownload() { return { Code::needsDownload, {} }; }
    static LocalSpeechError busy() { return { Code::busy, {} }; }
    static LocalSpeechError emptyResult() { return { Code::emptyResult, {} }; }

    QString message() const;
    bool operator==(const LocalSpeechError&) const = default;

    static QString toString(Code code);
    static std::optional<Code> fromString(const QString& text);
};
