#include "StashwellCore/ReactionStore.h"

#include "Platform/MainThread.h"
#include "Platform/PrivateFiles.h"
#include "StashwellCore/ReactionJson.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QLoggingCategory>
#include <QPointer>
#include <QScopeGuard>
#include <QSet>
#include <QThreadPool>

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

ReactionStore::~ReactionStore() = default;

ReactionResult<std::unique_ptr<ReactionStore>> ReactionStore::open(const QString& filePath, QObject* parent)
{
    std::unique_ptr<ReactionStore> store(new ReactionStore(filePath, parent));
    const QFileInfo info(filePath);
    // A write the program's end cut short leaves its temporary beside the file.
    Platform::removeAtomicWriteTemporaries(
        info.path(), 0, [name = info.fileName()](const QString& target) { return target == name; });
    if (!info.exists() && !info.isSymLink())
        return store;
    const auto lists = read(filePath);
    if (!lists.ok())
        return lists.failure();
    store->show(lists.value());
    return store;
}

ReactionResult<std::unique_ptr<ReactionStore>> ReactionStore::open(
    const QString& filePath, Reading reading, QObject* parent)
{
    std::unique_ptr<ReactionStore> store(new ReactionStore(filePath, parent));
    const QFileInfo info(filePath);
    Platform::removeAtomicWriteTemporaries(
        info.path(), 0, [name = info.fileName()](const QString& target) { return target == name; });
    if (!info.exists() && !info.isSymLink())
        return store;
    // What a look at the file tells is told at once; reading it is the reader's, which looks
    // again (the file may change meanwhile) without waiting on what is there.
    if (!info.isFile() || info.size() > maximumDocumentBytes) {
        qCWarning(lcStore).noquote() << "The reactions file cannot be read:" << filePath
                                     << (info.isFile() ? "is too large" : "is not a regular file");
        return ReactionError::corruptStore();
    }
    store->m_loading = true;
    store->m_refused = std::move(reading.refused);
    QPointer<ReactionStore> self(store.get());
    // The global pool is waited for when the application ends, so the read never outlives it;
    // a store gone by the time the read ends simply drops it.
    QThreadPool::globalInstance()->start([self, filePath, before = std::move(reading.beforeReading)] {
        if (before)
            before();
        auto lists = std::make_shared<const ReactionResult<Lists>>(read(filePath));
        Platform::postToMain([self, lists] {
            if (self)
                self->finishLoad(*lists);
        });
    });
    return store;
}

ReactionResult<ReactionStore::Lists> ReactionStore::read(const QString& filePath)
{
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
    return Lists { distinctGlyphs(*recent, maximumRecentEmoji),
        distinctGlyphs(*favorites, maximumFavoriteEmoji), distinctGIFs(gifs, maximumRecentGIFs) };
}

void ReactionStore::finishLoad(const ReactionResult<Lists>& read)
{
    m_loading = false;
    const auto ended = qScopeGuard([this] { emit loaded(); });
    std::vector<Change> pending = std::exchange(m_pending, {});
    if (!read.ok()) {
        // Nothing is written over a document we could not use, not even what was changed while
        // it was read: the user gets it back as it was. What was changed meanwhile, and what is
        // changed from now on, lives in memory for this run.
        m_loadError = read.failure().reactionError().value_or(ReactionError::corruptStore());
        qCWarning(lcStore).noquote() << "The reactions file" << m_filePath
                                     << "could not be used; it is left as it was.";
        if (m_refused)
            m_refused(QStringLiteral("Reactions could not open. Existing saved data was preserved."));
        return;
    }
    if (pending.empty()) {
        show(read.value());
        return;
    }
    Lists next = read.value();
    for (const Change& change : pending)
        next = change(next);
    if (const auto error = save(next)) {
        // The loaded document stands, as after any write that fails.
        show(read.value());
        if (m_refused)
            m_refused(QStringLiteral("Recent reactions couldn\u2019t be saved."));
    }
}

void ReactionStore::show(const Lists& next)
{
    // All three are assigned and announced, changed or not: observers redraw from one place.
    m_recentEmojiIDs = next.recentEmojiIDs;
    emit recentEmojiIDsChanged();
    m_favoriteEmojiIDs = next.favoriteEmojiIDs;
    emit favoriteEmojiIDsChanged();
    m_recentGIFs = next.recentGIFs;
    emit recentGIFsChanged();
}

std::optional<QString> ReactionStore::save(const Lists& next)
{
    QJsonArray gifArray;
    for (const ReactionGIF& gif : next.recentGIFs)
        gifArray.append(gif.toJson());
    const QJsonObject root {
        { QStringLiteral("version"), documentVersion },
        { QStringLiteral("recentEmojiIDs"), QJsonArray::fromStringList(next.recentEmojiIDs) },
        { QStringLiteral("favoriteEmojiIDs"), QJsonArray::fromStringList(next.favoriteEmojiIDs) },
        { QStringLiteral("recentGIFs"), gifArray },
    };
    if (auto error = Platform::writeFileAtomically(m_filePath, ReactionJson::write(root))) {
        qCWarning(lcStore) << "reactions file not written:" << *error;
        return error;
    }
    show(next);
    return std::nullopt;
}

std::optional<QString> ReactionStore::change(Change change)
{
    if (!m_loading && !m_loadError)
        return save(change(lists()));
    // While loading: shown now, written once the document is in, on top of it. Over a document
    // that could not be used: kept in memory only, for this run, and the document stays as it
    // is for the user to recover.
    show(change(lists()));
    if (m_loading)
        m_pending.push_back(std::move(change));
    return std::nullopt;
}

std::optional<QString> ReactionStore::recordEmoji(const ReactionEmoji& emoji)
{
    return change([glyph = emoji.glyph](const Lists& lists) {
        Lists next = lists;
        if (const int index = indexOfGlyph(next.recentEmojiIDs, glyph); index >= 0)
            next.recentEmojiIDs.removeAt(index);
        next.recentEmojiIDs.prepend(glyph);
        next.recentEmojiIDs = next.recentEmojiIDs.mid(0, maximumRecentEmoji);
        return next;
    });
}

std::optional<QString> ReactionStore::recordGIF(const ReactionGIF& gif)
{
    return change([gif](const Lists& lists) {
        Lists next = lists;
        QList<ReactionGIF> gifs { gif };
        for (const ReactionGIF& kept : lists.recentGIFs) {
            if (!kept.sameGIF(gif))
                gifs.append(kept);
        }
        next.recentGIFs = gifs.mid(0, maximumRecentGIFs);
        return next;
    });
}

std::optional<QString> ReactionStore::toggleFavorite(const ReactionEmoji& emoji)
{
    // What the toggle does is decided by the list the user sees: made again on the loaded
    // document it pins (or unpins) the glyph, whether or not that document had it pinned.
    const bool pin = indexOfGlyph(m_favoriteEmojiIDs, emoji.glyph) < 0;
    return change([glyph = emoji.glyph, pin](const Lists& lists) {
        Lists next = lists;
        const int index = indexOfGlyph(next.favoriteEmojiIDs, glyph);
        if (!pin && index >= 0)
            next.favoriteEmojiIDs.removeAt(index);
        else if (pin && index < 0)
            next.favoriteEmojiIDs.append(glyph);
        next.favoriteEmojiIDs = next.favoriteEmojiIDs.mid(0, maximumFavoriteEmoji);
        return next;
    });
}

std::optional<QString> ReactionStore::moveFavorite(const QString& id, int to)
{
    if (indexOfGlyph(m_favoriteEmojiIDs, id) < 0)
        return std::nullopt;
    return change([id, to](const Lists& lists) {
        Lists next = lists;
        const int index = indexOfGlyph(next.favoriteEmojiIDs, id);
        if (index < 0)
            return next;
        const int last = int(next.favoriteEmojiIDs.size()) - 1;
        const QString glyph = next.favoriteEmojiIDs.takeAt(index);
        next.favoriteEmojiIDs.insert(std::max(0, std::min(to, last)), glyph);
        return next;
    });
}
