/*
 * Turns JSON objects into stored bytes and reads single values back with a strict type check. An
 * absent key yields an undefined value, so one type test in each reader rejects missing, null and
 * mistyped values alike. No function keeps state, so calls may come in any order.
 */
#include "StashwellCore/ReactionJson.h"

#include <QJsonDocument>
#include <cmath>

namespace ReactionJson {

QByteArray write(const QJsonObject& object)
{
    QByteArray compact = QJsonDocument(object).toJson(QJsonDocument::Compact);
    // Outside strings, compact JSON has no "/", so every slash here is inside a string.
    compact.replace('/', "\\/");
    return compact;
}

std::optional<QString> string(const QJsonObject& object, const QString& key)
{
    const QJsonValue value = object.value(key);
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

std::optional<qint64> integer(const QJsonObject& object, const QString& key)
{
    const QJsonValue value = object.value(key);
    if (!value.isDouble())
        return std::nullopt;
    // Qt keeps integers written without fraction exactly; a fractional number is no integer.
    const QVariant variant = value.toVariant();
    // Returning here keeps all 64 bits; a trip through double would turn 9007199254740993 into
    // 9007199254740992.
    if (variant.typeId() == QMetaType::LongLong || variant.typeId() == QMetaType::Int)
        return variant.toLongLong();
    const double d = value.toDouble();
    // A value held as a double passes only if whole: 1000.0 gives 1000, 2.5 is refused. The bound
    // is 2^53, up to which a double represents every integer exactly, and it also keeps the cast
    // below in range.
    if (!std::isfinite(d) || std::trunc(d) != d || std::fabs(d) > 9.007199254740992e15)
        return std::nullopt;
    return static_cast<qint64>(d);
}

std::optional<bool> boolean(const QJsonObject& object, const QString& key)
{
    const QJsonValue value = object.value(key);
    if (!value.isBool())
        return std::nullopt;
    return value.toBool();
}

std::optional<QJsonArray> array(const QJsonObject& object, const QString& key)
{
    const QJsonValue value = object.value(key);
    if (!value.isArray())
        return std::nullopt;
    return value.toArray();
}

std::optional<QJsonObject> object(const QJsonObject& object, const QString& key)
{
    const QJsonValue value = object.value(key);
    if (!value.isObject())
        return std::nullopt;
    return value.toObject();
}

std::optional<QUrl> url(const QJsonObject& object, const QString& key)
{
    const auto text = string(object, key);
    if (!text || text->isEmpty())
        return std::nullopt;
    // StrictMode refuses malformed text that tolerant parsing would repair. No scheme is demanded:
    // a relative reference such as "a.gif" is valid.
    QUrl parsed(*text, QUrl::StrictMode);
    if (!parsed.isValid())
        return std::nullopt;
    return parsed;
}

QString identityKey(const QString& text)
{
    // Composed form gives "e" plus a combining acute the same key as the single letter "é". Case
    // still counts.
    return text.normalized(QString::NormalizationForm_C);
}

} // namespace ReactionJson
