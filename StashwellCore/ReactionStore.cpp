#include "StashwellCore/ReactionStore.h"

#include "Platform/PrivateFiles.h"
#include "StashwellCore/ReactionJson.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QLoggingCategory>
#include <QSet>

namespace {

Q_LOGGING_CATEGORY(lcStore, "dev.larkwen.stashwell.reactions.store", QtInfoMsg)

// The list without later repeats of a glyph (canonically equivalent spellings count as one),
// cut to `limit` entries.
QStringList distinctGlyphs(const QStringList& glyphs, int limit)
{
    QStringList result;
    QSet<QString> seen;
    for (const QString& glyph : glyphs) {
        if (result.size() >= limit)
            break;
        const QString key = ReactionJson::identityKey(glyph);
        if (seen.contains(key))
            continue;
        seen.insert(key);
        result.append(glyph);
    }
    return result;
}

QList<ReactionGIF> distinctGIFs(const QList<ReactionGIF>& gifs, int limit)
{
    QList<ReactionGIF> result;
    for (const ReactionGIF& gif : gifs) {
        if (result.size() >= limit)
            break;
        const bool repeated = std::any_of(
            result.cbegin(), result.cend(), [&](const ReactionGIF& kept) { return kept.sameGIF(gif); });
        if (!repeated)
            result.append(gif);
    }
    return result;
}

int indexOfGlyph(const QStringList& glyphs, const QString& glyph)
{
    const QString key = ReactionJson::identityKey(glyph);
    for (int i = 0; i < glyphs.size(); ++i) {
        if (ReactionJson::identityKey(glyphs.at(i)) == key)
            return i;
    }
    return -1;
}

std::optional<QStringList> stringList(const QJsonArray& array)
{
    QStringList result;
    for (const QJsonValue& value : array) {
        if (!value.isString())
            return std::nullopt;
        result.append(value.toString());
    }
    return result;
}

} // namespace

ReactionStore::ReactionStore(QString filePath, QObject* parent)
    : QObject(parent)
    , m_filePath(std::move(filePath))
{
}

ReactionResult<std::unique_ptr<ReactionStore>> ReactionStore::open(const QString& filePath, QObject* parent)
{
    std::unique_ptr<ReactionStore> store(new ReactionStore(filePath, parent));
    const QFileInfo info(filePath);
    // A write the program's end cut short leaves its temporary beside the file.
    Platform::removeAtomicWriteTemporaries(
        info.path(), 0, [name = info.fileName()](const QString& target) { return target == name; });
    if (!info.exists() && !info.isSymLink())
        return store;

    // The file is only read here, never written, moved or deleted: a document we cannot use
    // stays for the user (or a newer version of us) to recover. A FIFO or a device in its place
    // is refused without waiting on it.
    QString readError;
    const auto read = Platform::readWholeFile(filePath, maximumDocumentBytes, &readError);
    if (!read) {
        qCWarning(lcStore).noquote() << "The reactions file cannot be read:" << readError;
        return ReactionError::corruptStore();
    }
    const QByteArray& bytes = *read;

    QJsonParseError parseError {};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
        qCWarning(lcStore) << "reactions file is not a JSON object:" << parseError.errorString();
        return ReactionError::corruptStore();
    }
    const QJsonObject root = document.object();
    const auto version = ReactionJson::integer(root, QStringLiteral("version"));
    const auto recentArray = ReactionJson::array(root, QStringLiteral("recentEmojiIDs"));
    const auto favoriteArray = ReactionJson::array(root, QStringLiteral("favoriteEmojiIDs"));
    const auto gifArray = ReactionJson::array(root, QStringLiteral("recentGIFs"));
    if (!version || !recentArray || !favoriteArray || !gifArray) {
        qCWarning(lcStore) << "reactions file lacks a key or has one of the wrong type";
        return ReactionError::corruptStore();
    }
    const auto recent = stringList(*recentArray);
    const auto favorites = stringList(*favoriteArray);
    QList<ReactionGIF> gifs;
    for (const QJsonValue& value : *gifArray) {
        const auto gif = value.isObject() ? ReactionGIF::fromJson(value.toObject()) : std::nullopt;
        if (!gif) {
            qCWarning(lcStore) << "reactions file holds an unreadable GIF";
            return ReactionError::corruptStore();
        }
        gifs.append(*gif);
    }
    if (!recent || !favorites) {
        qCWarning(lcStore) << "reactions file holds a glyph that is not a string";
        return ReactionError::corruptStore();
    }
    if (*version != documentVersion) {
        qCWarning(lcStore) << "reactions file has version" << *version;
        return ReactionError::corruptStore();
    }

    // Normalised in memory only; the file catches up with the next change.
    store->m_recentEmojiIDs = distinctGlyphs(*recent, maximumRecentEmoji);
    store->m_favoriteEmojiIDs = distinctGlyphs(*favorites, maximumFavoriteEmoji);
    store->m_recentGIFs = distinctGIFs(gifs, maximumRecentGIFs);
    return store;
}

std::optional<QString> ReactionStore::save(
    const QStringList& recent, const QStringList& favorites, const QList<ReactionGIF>& gifs)
{
    QJsonArray gifArray;
    for (const ReactionGIF& gif : gifs)
        gifArray.append(gif.toJson());
    const QJsonObject root {
        { QStringLiteral("version"), documentVersion },
        { QStringLiteral("recentEmojiIDs"), QJsonArray::fromStringList(recent) },
        { QStringLiteral("favoriteEmojiIDs"), QJsonArray::fromStringList(favorites) },
        { QStringLiteral("recentGIFs"), gifArray },
    };
    if (auto error = Platform::writeFileAtomically(m_filePath, ReactionJson::write(root))) {
        qCWarning(lcStore) << "reactions file not written:" << *error;
        return error;
    }
    // All three are assigned and announced, changed or not: observers redraw from one place.
    m_recentEmojiIDs = recent;
    emit recentEmojiIDsChanged();
    m_favoriteEmojiIDs = favorites;
    emit favoriteEmojiIDsChanged();
    m_recentGIFs = gifs;
    emit recentGIFsChanged();
    return std::nullopt;
}

std::optional<QString> ReactionStore::recordEmoji(const ReactionEmoji& emoji)
{
    QStringList recent = m_recentEmojiIDs;
    if (const int index = indexOfGlyph(recent, emoji.glyph); index >= 0)
        recent.removeAt(index);
    recent.prepend(emoji.glyph);
    return save(recent.mid(0, maximumRecentEmoji), m_favoriteEmojiIDs, m_recentGIFs);
}

std::optional<QString> ReactionStore::recordGIF(const ReactionGIF& gif)
{
    QList<ReactionGIF> gifs { gif };
    for (const ReactionGIF& kept : m_recentGIFs) {
        if (!kept.sameGIF(gif))
            gifs.append(kept);
    }
    return save(m_recentEmojiIDs, m_favoriteEmojiIDs, gifs.mid(0, maximumRecentGIFs));
}

std::optional<QString> ReactionStore::toggleFavorite(const ReactionEmoji& emoji)
{
    QStringList favorites = m_favoriteEmojiIDs;
    if (const int index = indexOfGlyph(favorites, emoji.glyph); index >= 0)
        favorites.removeAt(index);
    else
        favorites.append(emoji.glyph);
    return save(m_recentEmojiIDs, favorites.mid(0, maximumFavoriteEmoji), m_recentGIFs);
}

std::optional<QString> ReactionStore::moveFavorite(const QString& id, int to)
{
    QStringList favorites = m_favoriteEmojiIDs;
    const int index = indexOfGlyph(favorites, id);
    if (index < 0)
        return std::nullopt;
    const int last = favorites.size() - 1;
    const QString glyph = favorites.takeAt(index);
    favorites.insert(std::max(0, std::min(to, last)), glyph);
    return save(m_recentEmojiIDs, favorites, m_recentGIFs);
}
