#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

// How one placement of a dictation ended, in the words the caller shows as the thought's receipt.
struct InsertionOutcome {
    enum class Kind {
        pasted,    // placed and confirmed
        copied,    // only put on the pasteboard
        sent,      // placed or sent, not confirmed
        notPlaced,
    };

    Kind kind = Kind::notPlaced;
    std::optional<QString> message;
    // The short reason of a refused automatic placement; absent otherwise.
    std::optional<QString> reason;

    static QString toString(Kind kind);
    static std::optional<Kind> kindFromString(const QString& text);

    QJsonObject toJson() const;
    static std::optional<InsertionOutcome> fromJson(const QJsonObject& object);

    bool operator==(const InsertionOutcome&) const = default;
};

// The result of one accessibility write, best first.
enum class AccessibilityInsertionResult {
    verified,    // the value afterwards equals the expected value
    unavailable, // no suitable element; nothing was written
    unverified,  // the write was attempted, or made, but could not be confirmed
};
