#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QUrl>
#include <optional>

// The JSON dialect of the reactions file and of GIF references in the clip history: one line
// without spaces, every "/" inside a string written as "\/", text as unescaped UTF-8, integers
// without fraction. Readers take any valid JSON but insist on every required key and its type.
namespace ReactionJson {

QByteArray write(const QJsonObject& object);

// Strict readers: nothing when the key is missing, null or of another JSON type.
std::optional<QString> string(const QJsonObject& object, const QString& key);
std::optional<qint64> integer(const QJsonObject& object, const QString& key);
std::optional<bool> boolean(const QJsonObject& object, const QString& key);
std::optional<QJsonArray> array(const QJsonObject& object, const QString& key);
std::optional<QJsonObject> object(const QJsonObject& object, const QString& key);
// A string that parses as a URL.
std::optional<QUrl> url(const QJsonObject& object, const QString& key);

// Text identifiers (glyphs, GIF ids, providers) compare as Unicode strings: canonically
// equivalent spellings are the same identifier.
QString identityKey(const QString& text);

} // namespace ReactionJson
