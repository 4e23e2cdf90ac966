#pragma once

#include "StashwellCore/ReactionError.h"
#include "StashwellCore/ReactionModels.h"

#include <QObject>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

// The reactions the user has used and pinned: recent emoji, pinned emoji in the user's order and
// recent GIFs, kept together in "reactions.json" and rewritten as a whole on every change. Once
// loaded, the lists always equal the last successful write (or the load): a failed write changes
// nothing.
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

    // How open() reads the document when it reads it on a thread of its own.
    struct Reading {
        // Runs on the store's thread with a sentence for the user when the document read there
        // cannot be used, or when the changes made while it was read could not be written.
        std::function<void(const QString& sentence)> refused = {};
        // Runs on the reading thread before it reads. Tests hold the read there.
        std::function<void()> beforeReading = {};
    };

    // Opens the store for the document at `filePath`. A missing document is an empty store; one
    // that cannot be used fails with `corruptStore` and is left exactly as it was.
    static ReactionResult<std::unique_ptr<ReactionStore>> open(
        const QString& filePath, QObject* parent = nullptr);
    // The same, with the document read and decoded on a thread of its own: one at its limit
    // costs tens of milliseconds. Only what a look at the file tells (not a regular file, over
    // the limit) fails here. Until the read ends the store isLoading(): its lists hold what was
    // changed meanwhile, shown at once and written nowhere, and once the document is in, each
    // change is made again on top of it and all are written together, so nothing the user did
    // meanwhile is lost and the file is never written before it was read. A document that turns
    // out unusable is left untouched and said through `refused`; the store then starts empty and
    // keeps its changes in memory only, for this run.
    static ReactionResult<std::unique_ptr<ReactionStore>> open(
        const QString& filePath, Reading reading, QObject* parent = nullptr);
    ~ReactionStore() override;

    QStringList recentEmojiIDs() const { return m_recentEmojiIDs; }
    QStringList favoriteEmojiIDs() const { return m_favoriteEmojiIDs; }
    QList<ReactionGIF> recentGIFs() const { return m_recentGIFs; }
    QString filePath() const { return m_filePath; }
    bool isLoading() const { return m_loading; }
    // Why the document read on its own thread could not be used.
    const std::optional<ReactionError>& loadError() const { return m_loadError; }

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
    // The document read on its own thread is in, or loadError() says why not.
    void loaded();

private:
    // The three lists the document holds.
    struct Lists {
        QStringList recentEmojiIDs;
        QStringList favoriteEmojiIDs;
        QList<ReactionGIF> recentGIFs;
    };
    using Change = std::function<Lists(const Lists&)>;

    ReactionStore(QString filePath, QObject* parent);
    Lists lists() const { return { m_recentEmojiIDs, m_favoriteEmojiIDs, m_recentGIFs }; }
    // Makes `change` to the lists and writes them; while loading, makes it in memory only and
    // keeps it for the loaded document.
    std::optional<QString> change(Change change);
    std::optional<QString> save(const Lists& next);
    void show(const Lists& next);
    static ReactionResult<Lists> read(const QString& filePath);
    void finishLoad(const ReactionResult<Lists>& read);

    QString m_filePath;
    QStringList m_recentEmojiIDs;
    QStringList m_favoriteEmojiIDs;
    QList<ReactionGIF> m_recentGIFs;
    bool m_loading = false;
    std::optional<ReactionError> m_loadError;
    std::vector<Change> m_pending;
    std::function<void(const QString&)> m_refused;
};
