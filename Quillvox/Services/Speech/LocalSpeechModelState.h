#pragma once

#include <QString>
#include <optional>

// What the speech model store is doing, as the setup card shows it. Two states are equal when
// their case and payload are.
struct LocalSpeechModelState {
    enum class Kind { downloading, failed, missing, installed, preparing, ready };

    Kind kind = Kind::missing;
    double progress = 0; // of `downloading`, 0 to 1
    QString message; // of `failed`

    static LocalSpeechModelState downloading(double fraction) { return { Kind::downloading, fraction, {} }; }
    static LocalSpeechModelState failed(const QString& text) { return { Kind::failed, 0, text }; }
    static LocalSpeechModelState missing() { return { Kind::missing, 0, {} }; }
    static LocalSpeechModelState installed() { return { Kind::installed, 0, {} }; }
    static LocalSpeechModelState preparing() { return { Kind::preparing, 0, {} }; }
    static LocalSpeechModelState ready() { return { Kind::ready, 0, {} }; }

    bool operator==(const LocalSpeechModelState& other) const;

    static QString toString(Kind kind);
    static std::optional<Kind> fromString(const QString& text);
};
