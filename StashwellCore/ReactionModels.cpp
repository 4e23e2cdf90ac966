/*
 * Converts a GIF record to and from JSON and decides when two records mean the same GIF. The byte
 * forms go through the object forms in both directions, so a key or type changed in toJson() must
 * change in fromJson() too.
 */
#include "StashwellCore/ReactionModels.h"

#include "StashwellCore/ReactionJson.h"

#include <QJsonDocument>
#include <QJsonParseError>

QJsonObject ReactionGIF::toJson() const
{
    // A record with an empty URL is written with "" and cannot be read back, because the URL
    // reader refuses empty text.
    return QJsonObject {
        { QStringLiteral("id"), id },
        { QStringLiteral("slug"), slug },
        { QStringLiteral("title"), title },
        { QStringLiteral("previewURL"), previewURL.toString(QUrl::FullyEncoded) },
        { QStringLiteral("gifURL"), gifURL.toString(QUrl::FullyEncoded) },
        { QStringLiteral("width"), width },
        { QStringLiteral("height"), height },
        { QStringLiteral("provider"), provider },
    };
}

std::optional<ReactionGIF> ReactionGIF::fromJson(const QJsonObject& object)
{
    const auto id = ReactionJson::string(object, QStringLiteral("id"));
    const auto slug = ReactionJson::string(object, QStringLiteral("slug"));
    const auto title = ReactionJson::string(object, QStringLiteral("title"));
    const auto previewURL = ReactionJson::url(object, QStringLiteral("previewURL"));
    const auto gifURL = ReactionJson::url(object, QStringLiteral("gifURL"));
    const auto width = ReactionJson::integer(object, QStringLiteral("width"));
    const auto height = ReactionJson::integer(object, QStringLiteral("height"));
    const auto provider = ReactionJson::string(object, QStringLiteral("provider"));
    // Tests presence, not content: an empty title or a width of 0 passes, while one absent key
    // drops the whole record.
    if (!id || !slug || !title || !previewURL || !gifURL || !width || !height || !provider)
        return std::nullopt;
    // The values are positional and must follow the field order of the struct; several neighbours
    // share a type, so a swap would still compile.
    return ReactionGIF { *id, *slug, *title, *previewURL, *gifURL, *width, *height, *provider };
}

QByteArray ReactionGIF::toJsonBytes() const
{
    return ReactionJson::write(toJson());
}

std::optional<ReactionGIF> ReactionGIF::fromJsonBytes(const QByteArray& bytes)
{
    QJsonParseError error {};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    // An array parses without error, so the object test is needed as well.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return fromJson(document.object());
}

bool ReactionGIF::sameGIF(const ReactionGIF& other) const
{
    // Looser than operator==, which compares every field: records differing only in title or URLs
    // match here.
    return ReactionJson::identityKey(id) == ReactionJson::identityKey(other.id)
        && ReactionJson::identityKey(provider) == ReactionJson::identityKey(other.provider);
}
