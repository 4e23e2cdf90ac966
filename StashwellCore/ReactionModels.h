#pragma once

#include <QJsonObject>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <optional>

// One emoji of the catalogue. Its identity is the glyph: only glyphs are stored and exchanged.
struct ReactionEmoji {
    QString glyph;
    QString name;
    QStringList keywords;

    ReactionEmoji() = default;
    ReactionEmoji(QString glyph, QString name, QStringList keywords = {})
        : glyph(std::move(glyph))
        , name(std::move(name))
        , keywords(std::move(keywords))
    {
    }
    const QString& id() const { return glyph; }
    bool operator==(const ReactionEmoji&) const = default;
};

// One GIF of a provider. Also a stored format: an entry of "recentGIFs" in the reactions file and
// the whole content of a clip's reaction reference, so its JSON keys and types are fixed.
struct ReactionGIF {
    QString id;
    QString slug;
    QString title;
    QUrl previewURL;
    QUrl gifURL;
    qint64 width = 0;
    qint64 height = 0;
    QString provider;

    // All eight keys, always.
    QJsonObject toJson() const;
    // Nothing when a key is missing, null or of another type, or a URL does not parse.
    static std::optional<ReactionGIF> fromJson(const QJsonObject& object);
    // The one-line text form of the clip history's reaction reference.
    QByteArray toJsonBytes() const;
    static std::optional<ReactionGIF> fromJsonBytes(const QByteArray& bytes);

    // The same GIF in the sense of the recent list: equal id and provider.
    bool sameGIF(const ReactionGIF& other) const;
    bool operator==(const ReactionGIF&) const = default;
};

// One page of GIF results; `page` is the number the service reports, counted from 1.
struct ReactionGIFPage {
    QList<ReactionGIF> items;
    qint64 page = 1;
    bool hasNext = false;
    bool operator==(const ReactionGIFPage&) const = default;
};

Q_DECLARE_METATYPE(ReactionGIF)
