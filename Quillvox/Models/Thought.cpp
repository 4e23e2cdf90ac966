/*
 * Turns thoughts into JSON and back, singly or as a whole list. Decoding goes from decodeList to
 * fromJson, which reads the keys through one Reader; after a failure the reading goes on with
 * default values, and the half-filled thought is dropped at the end. Encoding goes from encodeList
 * to toJson, one object at a time. The keys, the date form and the state names must agree in both
 * directions, or a saved list no longer loads.
 */
#include "Quillvox/Models/Thought.h"

#include "Quillvox/Models/AudioFileName.h"
#include "Quillvox/Models/IsoDate.h"

#include <QJsonDocument>

namespace Quillvox {

namespace {

QString uuidString(const QUuid& id)
{
    // QUuid writes lower case, while the stored form is upper case. Reading takes either, as QUuid
    // parses hex digits in both.
    return id.toString(QUuid::WithoutBraces).toUpper();
}

// Reads one thought's keys, remembering the first thing that is wrong.
class Reader {
public:
    explicit Reader(const QJsonObject& object)
        : m_object(object)
    {
    }

    bool failed() const { return !m_error.isEmpty(); }
    const QString& error() const { return m_error; }

    QJsonValue required(const char* key)
    {
        const QJsonValue value = m_object.value(QLatin1String(key));
        // A JSON null counts as missing here, and as not set in the optional readers.
        if (value.isUndefined() || value.isNull())
            fail(key, "is missing");
        return value;
    }

    QString string(const char* key)
    {
        const QJsonValue value = required(key);
        // Once any key has failed the type check is skipped, and a value of the wrong type comes
        // back as an empty string. Callers must look at failed() before they use the result.
        if (!failed() && !value.isString())
            fail(key, "is not a string");
        return value.toString();
    }

    double number(const char* key)
    {
        const QJsonValue value = required(key);
        if (!failed() && !value.isDouble())
            fail(key, "is not a number");
        return value.toDouble();
    }

    bool boolean(const char* key)
    {
        const QJsonValue value = required(key);
        if (!failed() && !value.isBool())
            fail(key, "is not a boolean");
        return value.toBool();
    }

    QDateTime date(const char* key)
    {
        const QString text = string(key);
        if (failed())
            return {};
        return parseDate(key, text);
    }

    QUuid uuid(const char* key)
    {
        const QString text = string(key);
        if (failed())
            return {};
        const QUuid id = QUuid::fromString(text);
        // fromString also takes the form in braces, which has 38 characters; the length check
        // refuses it and leaves 32 hex digits with four hyphens. The nil UUID is refused too, as
        // it cannot be told from a failed parse.
        if (text.size() != 36 || id.isNull())
            fail(key, "is not a UUID");
        return id;
    }

    std::optional<QString> optionalString(const char* key)
    {
        const QJsonValue value = m_object.value(QLatin1String(key));
        if (value.isUndefined() || value.isNull())
            return std::nullopt;
        if (!value.isString()) {
            fail(key, "is not a string");
            return std::nullopt;
        }
        return value.toString();
    }

    std::optional<bool> optionalBool(const char* key)
    {
        const QJsonValue value = m_object.value(QLatin1String(key));
        if (value.isUndefined() || value.isNull())
            return std::nullopt;
        if (!value.isBool()) {
            fail(key, "is not a boolean");
            return std::nullopt;
        }
        return value.toBool();
    }

    std::optional<QDateTime> optionalDate(const char* key)
    {
        const auto text = optionalString(key);
        // failed() covers earlier keys as well, so after one bad key even a well-formed date comes
        // back unset.
        if (!text || failed())
            return std::nullopt;
        return parseDate(key, *text);
    }

    void fail(const char* key, const char* what)
    {
        if (m_error.isEmpty())
            m_error = QStringLiteral("The value of \"%1\" %2.").arg(QLatin1String(key), QLatin1String(what));
    }

private:
    QDateTime parseDate(const char* key, const QString& text)
    {
        const auto date = IsoDate::parse(text);
        if (!date) {
            fail(key, "is not a date in the expected format");
            return {};
        }
        return *date;
    }

    // Held by reference: the object must outlive the reader.
    const QJsonObject& m_object;
    QString m_error;
};

} // namespace

std::optional<QString> Thought::audioFileName() const
{
    // The name is checked on use, not on load. toJson writes audioRelativePath as it stands, so a
    // refused name still survives a load and a save.
    if (audioRelativePath && isValidAudioFileName(*audioRelativePath))
        return audioRelativePath;
    return std::nullopt;
}

QJsonObject Thought::toJson() const
{
    QJsonObject object;
    object.insert(QStringLiteral("id"), uuidString(id));
    object.insert(QStringLiteral("createdAt"), IsoDate::format(createdAt));
    object.insert(QStringLiteral("updatedAt"), IsoDate::format(updatedAt));
    object.insert(QStringLiteral("transcript"), transcript);
    object.insert(QStringLiteral("duration"), duration);
    object.insert(QStringLiteral("state"), toString(state));
    // An unset value leaves its key out instead of writing null. isArchived set to false is still
    // written, so false and unset stay distinct after a reload.
    if (readyAt)
        object.insert(QStringLiteral("readyAt"), IsoDate::format(*readyAt));
    if (outboxEnteredAt)
        object.insert(QStringLiteral("outboxEnteredAt"), IsoDate::format(*outboxEnteredAt));
    if (usedAt)
        object.insert(QStringLiteral("usedAt"), IsoDate::format(*usedAt));
    object.insert(QStringLiteral("isPinned"), isPinned);
    if (audioRelativePath)
        object.insert(QStringLiteral("audioRelativePath"), *audioRelativePath);
    object.insert(QStringLiteral("localeIdentifier"), localeIdentifier);
    if (isArchived)
        object.insert(QStringLiteral("isArchived"), *isArchived);
    if (errorMessage)
        object.insert(QStringLiteral("errorMessage"), *errorMessage);
    return object;
}

std::optional<Thought> Thought::fromJson(const QJsonObject& object, QString* error)
{
    // The order of the reads decides the message: with "id" missing and "duration" a string, only
    // "id" is reported.
    Reader reader(object);
    Thought thought;
    thought.id = reader.uuid("id");
    thought.createdAt = reader.date("createdAt");
    thought.updatedAt = reader.date("updatedAt");
    thought.transcript = reader.string("transcript");
    thought.duration = reader.number("duration");
    const QString state = reader.string("state");
    // After a failure the text may be empty, and the thought is dropped anyway, so the lookup is
    // skipped.
    if (!reader.failed()) {
        if (auto parsed = thoughtStateFromString(state))
            thought.state = *parsed;
        else
            reader.fail("state", "is not a known state");
    }
    thought.readyAt = reader.optionalDate("readyAt");
    thought.outboxEnteredAt = reader.optionalDate("outboxEnteredAt");
    thought.usedAt = reader.optionalDate("usedAt");
    thought.isPinned = reader.boolean("isPinned");
    thought.audioRelativePath = reader.optionalString("audioRelativePath");
    thought.localeIdentifier = reader.string("localeIdentifier");
    thought.isArchived = reader.optionalBool("isArchived");
    thought.errorMessage = reader.optionalString("errorMessage");
    if (reader.failed()) {
        // The caller may pass no `error`; on success it is left untouched.
        if (error)
            *error = reader.error();
        return std::nullopt;
    }
    return thought;
}

QByteArray Thought::encodeList(const QList<Thought>& thoughts)
{
    if (thoughts.isEmpty())
        return QJsonDocument(QJsonArray()).toJson(QJsonDocument::Indented);
    // The same text as one indented document of the whole array (QJsonObject keeps its keys
    // sorted), built object by object: one large QJsonArray costs time that grows faster than the
    // list, and the list is rewritten on every change.
    QByteArray out("[\n");
    // A first guess of 512 bytes for each thought; longer ones make the buffer grow.
    out.reserve(thoughts.size() * 512);
    for (qsizetype index = 0; index < thoughts.size(); ++index) {
        const QByteArray object = QJsonDocument(thoughts.at(index).toJson()).toJson(QJsonDocument::Indented);
        qsizetype lineStart = 0;
        // Each object is laid out from column zero, so its lines move in by four spaces to sit
        // inside the array. Splitting at '\n' cannot cut a value, because JSON escapes line breaks
        // inside strings. A line of `    "id": ...` thus ends up eight spaces in.
        while (lineStart < object.size()) {
            qsizetype lineEnd = object.indexOf('\n', lineStart);
            if (lineEnd < 0)
                lineEnd = object.size();
            out.append("    ");
            out.append(object.constData() + lineStart, lineEnd - lineStart);
            lineStart = lineEnd + 1;
            // The newline after the closing brace is held back: lineStart then equals the size, so
            // the comma can still follow the brace on the same line.
            if (lineStart < object.size())
                out.append('\n');
        }
        // JSON allows no trailing comma: of two thoughts the first gets ",\n" and the second just
        // "\n".
        out.append(index + 1 < thoughts.size() ? ",\n" : "\n");
    }
    out.append("]\n");
    return out;
}

std::optional<QList<Thought>> Thought::decodeList(const QByteArray& data, QString* error)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(data, &parseError);
    // Empty data is a parse error, while "[]" gives an empty list.
    if (parseError.error != QJsonParseError::NoError) {
        if (error)
            *error = QStringLiteral("The data is not valid JSON: %1.").arg(parseError.errorString());
        return std::nullopt;
    }
    if (!document.isArray()) {
        if (error)
            *error = QStringLiteral("The data is not a list of thoughts.");
        return std::nullopt;
    }
    QList<Thought> thoughts;
    const QJsonArray array = document.array();
    for (qsizetype index = 0; index < array.size(); ++index) {
        QString reason;
        const QJsonValue element = array.at(index);
        std::optional<Thought> thought;
        if (element.isObject())
            thought = fromJson(element.toObject(), &reason);
        else
            reason = QStringLiteral("The element is not an object.");
        if (!thought) {
            // The index counts from zero, so the third element is reported as Thought 2. The
            // reason is filled in last, so a percent sign in it is not taken for a placeholder.
            if (error)
                *error = QStringLiteral("Thought %1 could not be read: %2").arg(index).arg(reason);
            return std::nullopt;
        }
        thoughts.append(*thought);
    }
    return thoughts;
}

} // namespace Quillvox
