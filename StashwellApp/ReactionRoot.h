#pragma once

#include "StashwellApp/ReactionEmojiGrid.h"
#include "StashwellApp/ReactionKeySetup.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QRectF>
#include <QVariantList>
#include <QVariantMap>
#include <functional>
#include <optional>

class ReactionController;
Q_MOC_INCLUDE("StashwellApp/ReactionController.h")

// What the reactions panel's view is bound to: the model's published state, the emoji listed for
// the view's own search text and tab, and every action of the view turned into a call on the
// model or its store. The view never writes the model itself.
class ReactionRoot : public QObject {
    Q_OBJECT
    Q_PROPERTY(ReactionController* controller READ controller CONSTANT)
    Q_PROPERTY(ReactionEmojiGrid* emoji READ emoji CONSTANT)
    Q_PROPERTY(QVariantList gifs READ gifs NOTIFY gifsChanged)
    Q_PROPERTY(int previewRevision READ previewRevision NOTIFY previewsChanged)
    Q_PROPERTY(QStringList categories READ categories CONSTANT)
    Q_PROPERTY(int pinCount READ pinCount NOTIFY pinsChanged)
    Q_PROPERTY(ReactionKeySetup* keySetup READ keySetup CONSTANT)
public:
    explicit ReactionRoot(ReactionController& controller, QObject* parent = nullptr);

    ReactionController* controller() const { return &m_controller; }
    ReactionEmojiGrid* emoji() { return &m_emoji; }
    ReactionKeySetup* keySetup() { return &m_keySetup; }
    // Each GIF as {id, title}, in display order.
    QVariantList gifs() const;
    int previewRevision() const { return m_previewRevision; }
    QStringList categories() const;
    int pinCount() const { return m_pinCount; }

    // The emoji grid lists what this search text and tab give.
    Q_INVOKABLE void showEmoji(const QString& query, const QString& category);
    Q_INVOKABLE QByteArray previewData(const QString& id) const;

    Q_INVOKABLE void chooseEmoji(const QString& glyph);
    Q_INVOKABLE void togglePin(const QString& glyph);
    Q_INVOKABLE void movePin(const QString& glyph, int index);
    Q_INVOKABLE void chooseGIF(const QString& id);
    Q_INVOKABLE void previewAppeared(const QString& id);
    // The next page: asked for by the user ("Try loading more"), or by the grid as its end comes
    // into view, which waits while an error shows: the button offers the retry then.
    Q_INVOKABLE void loadMore();
    Q_INVOKABLE void loadMoreAutomatically();
    Q_INVOKABLE void search(const QString& text);
    Q_INVOKABLE void commitSearch(const QString& text);
    Q_INVOKABLE void clearSearchHistory();
    Q_INVOKABLE void showSection(const QString& section);
    Q_INVOKABLE void beginEditing();
    Q_INVOKABLE void setup();
    Q_INVOKABLE void close();
    Q_INVOKABLE void hover(const QString& key);
    // The items' and regions' frames in the card's own coordinates, as {key: rect}.
    Q_INVOKABLE void reportFrames(const QVariantMap& frames);

    // The visible items' frames, as last reported.
    const QHash<QString, QRectF>& lastFrames() const { return m_lastFrames; }

signals:
    void gifsChanged();
    void previewsChanged();
    void pinsChanged();

private:
    void relist();
    std::optional<ReactionGIF> gif(const QString& id) const;

    ReactionController& m_controller;
    ReactionEmojiGrid m_emoji;
    ReactionKeySetup m_keySetup;
    QString m_emojiQuery;
    QString m_emojiCategory = QStringLiteral("All");
    int m_previewRevision = 0;
    int m_pinCount = 0;
    QHash<QString, QRectF> m_lastFrames;
};
