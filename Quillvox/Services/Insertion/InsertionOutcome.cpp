/*
 * Converts a placement's outcome to JSON and back, storing the kind as text. Reading refuses an
 * object without a known kind, but tolerates a missing message or reason.
 */
#include "Quillvox/Services/Insertion/InsertionOutcome.h"

#include <QJsonValue>

QString InsertionOutcome::toString(Kind kind)
{
    switch (kind) {
    case Kind::pasted:
        return QStringLiteral("pasted");
    case Kind::copied:
        return QStringLiteral("copied");
    case Kind::sent:
        return QStringLiteral("sent");
    case Kind::notPlaced:
        break;
    }
    return QStringLiteral("notPlaced");
}

std::optional<InsertionOutcome::Kind> InsertionOutcome::kindFromString(const QString& text)
{
    // Comparing through toString keeps both directions in step; a kind left out of this list would
    // be written but not read back.
    for (Kind kind : { Kind::pasted, Kind::copied, Kind::sent, Kind::notPlaced }) {
        if (toString(kind) == text)
            return kind;
    }
    return std::nullopt;
}

QJsonObject InsertionOutcome::toJson() const
{
    QJsonObject object { { QStringLiteral("kind"), toString(kind) } };
    // An absent message leaves no key, while an empty one is still written, so fromJson can tell
    // them apart.
    if (message)
        object.insert(QStringLiteral("message"), *message);
    if (reason)
        object.insert(QStringLiteral("reason"), *reason);
    return object;
}

std::optional<InsertionOutcome> InsertionOutcome::fromJson(const QJsonObject& object)
{
    // A missing or non-string kind becomes an empty string, which matches none.
    const auto kind = kindFromString(object.value(QStringLiteral("kind")).toString());
    if (!kind)
        return std::nullopt;
    InsertionOutcome outcome;
    outcome.kind = *kind;
    const QJsonValue message = object.value(QStringLiteral("message"));
    if (message.isString())
        outcome.message = message.toString();
    const QJsonValue reason = object.value(QStringLiteral("reason"));
    if (reason.isString())
        outcome.reason = reason.toString();
    return outcome;
}
