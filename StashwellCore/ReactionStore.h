#pragma once

#include "StashwellCore/ReactionError.h"
#include "StashwellCore/ReactionModels.h"

#include <QObject>
#include <QStringList>
#include <memory>
#include <optional>

// The reactions the user has used and pinned: recent emoji, pinned emoji in the user's order and
// recent GIFs, kept together in "reactions.json" and rewritten as a whole on every change. The
// lists always equal the last successful write (or the load): a failed write changes nothing.
class ReactionStore : public QObject {
    Q_OBJECT
    Q_PROPERTY(QStringList recentEmojiIDs READ recentEmojiIDs NOTIFY recentEmojiIDsChanged)
    Q_PROPERTY(QStringList favoriteEmojiIDs READ favoriteEmojiIDs NOTIFY favoriteEmojiIDsChanged)
    Q_PROPERTY(QList<ReactionGIF> recentGIFs READ recentGIFs NOTIFY recentGIFsChanged)

public:
    static constexpr int maximumRecentEmoji = 36;
    static constexpr int maximumFavoriteEmoji = 120;
    static constexpr int maximumRecentGIFs = 24;
    static constexpr qint64 maximumDocumentBytes = 2'000'000;
    static constexpr int documentVersion = 1;

    // Opens the store for the document at `filePath`. A missing document is an empty store; one
    // that cannot be used fails with `corruptStore` and is left exactly as it was.
    static ReactionResult<std::unique_ptr<ReactionStore>> open(
        const QString& filePath, QObject* parent = nullptr);

    QStringList recentEmojiIDs() const { return m_recentEmojiIDs; }
    QStringList favoriteEmojiIDs() const { return m_favoriteEmojiIDs; }
    QList<ReactionGIF> recentGIFs() const { return m_recentGIFs; }
    QString filePath() const { return m_filePath; }

    // Each changing operation answers the write's error text, or nothing on success.
    std::optional<QString> recordEmoji(const ReactionEmoji& emoji);
    std::optional<QString> recordGIF(const ReactionGIF& gif);
    std::optional<QString> toggleFavorite(const ReactionEmoji& emoji);
    // Moves a pinned glyph so that `to` is its index afterwards (clamped); a glyph that is not
    // pinned is no error and changes nothing.
    std::optional<QString> moveFavorite(const QString& id, int to);

signals:
    void recentEmojiIDsChanged();
    void favoriteEmojiIDsChanged();
    void recentGIFsChanged();

private:
    ReactionStore(QString filePath, QObject* parent);
    std::optional<QString> save(
        const QStringList& recent, const QStringList& favorites, const QList<ReactionGIF>& gifs);

    QString m_filePath;
    QStringList m_recentEmojiIDs;
    QStringList m_favoriteEmojiIDs;
    QList<ReactionGIF> m_recentGIFs;
};
