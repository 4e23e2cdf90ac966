/*
 * Converts a message between its fields and one compact JSON object, and refuses a message as a
 * whole rather than passing on part of it. decode parses the bytes and hands the object to
 * fromJson, where one Reader gathers the failures of the optional fields. encode goes through
 * toJson, which gives nothing when a number is not finite. Keys that fromJson does not ask for are
 * ignored.
 */
#include "Family/FamilyMessage.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QJsonValue>
#include <cmath>
#include <limits>

namespace Family {

namespace {

// Reading one optional key: absent and null read as nothing; `ok` turns false when the key is
// present with a value its field cannot hold, which refuses the whole message.
struct Reader {
    // Held by reference, so the object must outlive the Reader.
    const QJsonObject& object;
    // Goes only from true to false, so fromJson can read field after field and test it once at the
    // end.
    bool ok = true;

    QJsonValue present(QLatin1StringView key) const
    {
        const QJsonValue value = object.value(key);
        return value.isNull() ? QJsonValue(QJsonValue::Undefined) : value;
    }

    std::optional<bool> boolean(QLatin1StringView key)
    {
        const QJsonValue value = present(key);
        if (value.isUndefined())
            return std::nullopt;
        if (!value.isBool()) {
            ok = false;
            return std::nullopt;
        }
        return value.toBool();
    }

    std::optional<std::int64_t> integer(QLatin1StringView key, std::int64_t low, std::int64_t high)
    {
        const QJsonValue value = present(key);
        if (value.isUndefined())
            return std::nullopt;
        // JSON has one number kind; a field of integer type takes only whole values that fit.
        // toInteger() answers its default for anything that is not a whole qint64, so two
        // different defaults tell a real value from a refusal.
        const qint64 first = value.toInteger(0);
        // For 2.5 the two calls give 0 and 1, so it is refused; for 7 both give 7, which then has
        // to lie within low and high, both inclusive.
        if (!value.isDouble() || first != value.toInteger(1) || first < low || first > high) {
            ok = false;
            return std::nullopt;
        }
        return first;
    }

    std::optional<double> number(QLatin1StringView key)
    {
        const QJsonValue value = present(key);
        if (value.isUndefined())
            return std::nullopt;
        if (!value.isDouble()) {
            ok = false;
            return std::nullopt;
        }
        return value.toDouble();
    }

    std::optional<QUuid> uuid(QLatin1StringView key)
    {
        const QJsonValue value = present(key);
        if (value.isUndefined())
            return std::nullopt;
        std::optional<QUuid> parsed;
        if (value.isString())
            parsed = uuidFromText(value.toString());
        // Covers a value that is not a string as well as text that uuidFromText turns down.
        if (!parsed)
            ok = false;
        return parsed;
    }
};

bool isHex(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

} // namespace

QString uuidText(const QUuid& uuid)
{
    // QUuid prints lower-case digits, so they are raised here; uuidFromText takes either case.
    return uuid.toString(QUuid::WithoutBraces).toUpper();
}

std::optional<QUuid> uuidFromText(const QString& text)
{
    // 32 hex digits and 4 hyphens make 36. The form is checked by hand because QUuid::fromString
    // also takes braces, and answers bad text with a null QUuid instead of an error.
    if (text.size() != 36)
        return std::nullopt;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
        if (hyphen ? text[i] != u'-' : !isHex(text[i]))
            return std::nullopt;
    }
    const QUuid uuid = QUuid::fromString(text);
    return uuid;
}

bool FamilyMessage::acceptablePoint(std::optional<double> x, std::optional<double> y)
{
    // The limit is exclusive and ignores the sign: -99999.5 fits, 100000 does not, and a missing
    // coordinate fails. decode does not apply it, so a caller that needs the limit has to ask
    // here.
    const auto fits
        = [](std::optional<double> v) { return v && std::isfinite(*v) && std::fabs(*v) < 100000.0; };
    return fits(x) && fits(y);
}

std::optional<QJsonObject> FamilyMessage::toJson() const
{
    QJsonObject object;
    object.insert(QLatin1String("version"), qint64(version));
    object.insert(QLatin1String("kind"), kind);
    // An empty optional leaves its key out, which fromJson reads back as empty.
    const auto putBool = [&](const char* key, std::optional<bool> v) {
        if (v)
            object.insert(QLatin1String(key), *v);
    };
    const auto putInt = [&](const char* key, std::optional<std::int64_t> v) {
        if (v)
            object.insert(QLatin1String(key), qint64(*v));
    };
    // JSON has no NaN or infinity; Qt would write null, which the reader takes for an absent
    // field. One such value therefore refuses the message.
    bool finite = true;
    const auto putDouble = [&](const char* key, std::optional<double> v) {
        if (!v)
            return;
        finite = finite && std::isfinite(*v);
        object.insert(QLatin1String(key), *v);
    };
    putBool("ready", ready);
    putBool("shotReady", shotReady);
    putInt("chooserProtocol", chooserProtocol);
    putBool("clipReady", clipReady);
    putBool("reactionPreview", reactionPreview);
    putInt("reactionsProtocol", reactionsProtocol);
    putBool("reactionsEnabled", reactionsEnabled);
    putBool("reactionsReady", reactionsReady);
    if (session)
        object.insert(QLatin1String("session"), uuidText(*session));
    if (targetPID)
        object.insert(QLatin1String("targetPID"), qint64(*targetPID));
    putDouble("x", x);
    putDouble("y", y);
    putDouble("width", width);
    putDouble("height", height);
    if (!finite)
        return std::nullopt;
    return object;
}

std::optional<FamilyMessage> FamilyMessage::fromJson(const QJsonObject& object)
{
    Reader read { object };
    FamilyMessage message;
    // kind and version are required: if either is missing, null or of the wrong type, the message
    // is refused at once.
    const QJsonValue kind = object.value(QLatin1String("kind"));
    if (!kind.isString())
        return std::nullopt;
    message.kind = kind.toString();
    const QJsonValue version = object.value(QLatin1String("version"));
    if (version.isNull() || version.isUndefined())
        return std::nullopt;
    // The full 64-bit range is allowed, so decoding does not judge whether a version is supported.
    const auto versionValue = read.integer(QLatin1String("version"), std::numeric_limits<std::int64_t>::min(),
        std::numeric_limits<std::int64_t>::max());
    if (!versionValue)
        return std::nullopt;
    message.version = *versionValue;

    constexpr auto int64Min = std::numeric_limits<std::int64_t>::min();
    constexpr auto int64Max = std::numeric_limits<std::int64_t>::max();
    message.ready = read.boolean(QLatin1String("ready"));
    message.shotReady = read.boolean(QLatin1String("shotReady"));
    message.chooserProtocol = read.integer(QLatin1String("chooserProtocol"), int64Min, int64Max);
    message.clipReady = read.boolean(QLatin1String("clipReady"));
    message.reactionPreview = read.boolean(QLatin1String("reactionPreview"));
    message.reactionsProtocol = read.integer(QLatin1String("reactionsProtocol"), int64Min, int64Max);
    message.reactionsEnabled = read.boolean(QLatin1String("reactionsEnabled"));
    message.reactionsReady = read.boolean(QLatin1String("reactionsReady"));
    message.session = read.uuid(QLatin1String("session"));
    // The range is checked before the cast, so 2147483648 clears read.ok instead of wrapping to a
    // negative number.
    if (const auto pid = read.integer(QLatin1String("targetPID"), std::numeric_limits<std::int32_t>::min(),
            std::numeric_limits<std::int32_t>::max()))
        message.targetPID = static_cast<std::int32_t>(*pid);
    message.x = read.number(QLatin1String("x"));
    message.y = read.number(QLatin1String("y"));
    message.width = read.number(QLatin1String("width"));
    message.height = read.number(QLatin1String("height"));
    // An empty field may mean absent or wrong, and only read.ok tells which: a ready of null
    // passes, a ready of 1 refuses the message.
    if (!read.ok)
        return std::nullopt;
    return message;
}

std::optional<QByteArray> FamilyMessage::encode() const
{
    const auto object = toJson();
    if (!object)
        return std::nullopt;
    // Compact output has no line breaks, as those inside strings are escaped, so a message is one
    // line; no terminator is added.
    return QJsonDocument(*object).toJson(QJsonDocument::Compact);
}

std::optional<FamilyMessage> FamilyMessage::decode(QByteArrayView line)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(line.toByteArray(), &error);
    // Empty input is a parse error, while a top-level array parses but is no object; both give
    // nothing.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return fromJson(document.object());
}

} // namespace Family
