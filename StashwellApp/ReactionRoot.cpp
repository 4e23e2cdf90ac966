/*
 * Translates between the panel's view, which speaks in strings, and the controller, which works
 * with emoji and GIF values. Ids and glyphs from the view are looked up in the current lists, and
 * one that is no longer there is ignored. In the other direction, controller and store signals are
 * passed on or make relist rebuild the emoji grid. Most actions that change what is listed first
 * cancel a pending selection, so an earlier choice does not complete against the new state.
 */
#include "StashwellApp/ReactionRoot.h"

#include "StashwellApp/ReactionController.h"
#include "StashwellApp/ReactionItemFrames.h"
#include "StashwellCore/ReactionEmojiCatalog.h"
#include "StashwellCore/ReactionEmojiPresentation.h"
#include "StashwellCore/ReactionStore.h"

namespace {
constexpr int kMaximumQueryLength = 200;
}

ReactionRoot::ReactionRoot(ReactionController& controller, QObject* parent)
    : QObject(parent)
    , m_controller(controller)
    , m_keySetup(controller)
{
    connect(&m_controller, &ReactionController::gifsChanged, this, &ReactionRoot::gifsChanged);
    connect(&m_controller, &ReactionController::previewDataChanged, this, [this] {
        // previewData is a plain call that a binding cannot observe; reading this changing number
        // beside it makes the binding run again.
        ++m_previewRevision;
        emit previewsChanged();
    });
    connect(&m_controller, &ReactionController::storeChanged, this, &ReactionRoot::relist);
    ReactionStore& store = m_controller.store();
    connect(&store, &ReactionStore::favoriteEmojiIDsChanged, this, &ReactionRoot::relist);
    // Fills the grid at once, since no signal has come yet.
    relist();
}

QVariantList ReactionRoot::gifs() const
{
    QVariantList list;
    for (const ReactionGIF& gif : m_controller.gifs())
        list.append(QVariantMap { { QStringLiteral("id"), gif.id }, { QStringLiteral("title"), gif.title } });
    return list;
}

QStringList ReactionRoot::categories() const
{
    return ReactionEmojiPresentation::categories();
}

void ReactionRoot::showEmoji(const QString& query, const QString& category)
{
    m_emojiQuery = query;
    m_emojiCategory = category;
    relist();
}

void ReactionRoot::relist()
{
    const QList<ReactionEmoji> pinned = m_controller.pinnedEmoji();
    m_emoji.setItems(ReactionEmojiPresentation::items(ReactionEmojiCatalog::all(), pinned,
                         m_controller.recentEmoji(), m_emojiQuery, m_emojiCategory),
        m_controller.store().favoriteEmojiIDs());
    // Reordering pins leaves their number unchanged, so the grid is refreshed above but
    // pinsChanged is not emitted.
    if (pinned.size() != m_pinCount) {
        m_pinCount = int(pinned.size());
        emit pinsChanged();
    }
}

QByteArray ReactionRoot::previewData(const QString& id) const
{
    return m_controller.previewData().value(id);
}

std::optional<ReactionGIF> ReactionRoot::gif(const QString& id) const
{
    for (const ReactionGIF& gif : m_controller.gifs()) {
        if (gif.id == id)
            return gif;
    }
    return std::nullopt;
}

void ReactionRoot::chooseEmoji(const QString& glyph)
{
    // Searches the listed items, not the whole catalog, so a glyph that the current search or tab
    // leaves out does nothing.
    for (const ReactionEmoji& emoji : m_emoji.items()) {
        if (emoji.glyph == glyph) {
            m_controller.selectEmoji(emoji);
            return;
        }
    }
}

void ReactionRoot::togglePin(const QString& glyph)
{
    // Comes before the lookup, so a pending selection is dropped even when the glyph is not
    // listed.
    m_controller.cancelPendingSelection();
    for (const ReactionEmoji& emoji : m_emoji.items()) {
        if (emoji.glyph != glyph)
            continue;
        m_controller.toggleFavorite(emoji);
        return;
    }
}

void ReactionRoot::movePin(const QString& glyph, int index)
{
    m_controller.cancelPendingSelection();
    m_controller.moveFavorite(glyph, index);
}

void ReactionRoot::chooseGIF(const QString& id)
{
    if (const std::optional<ReactionGIF> found = gif(id))
        m_controller.selectGIF(*found);
}

void ReactionRoot::previewAppeared(const QString& id)
{
    if (const std::optional<ReactionGIF> found = gif(id))
        m_controller.previewAppeared(*found);
}

void ReactionRoot::loadMore()
{
    // The grid can ask repeatedly while its end is in view; a request during a running load, or
    // past the last page, is dropped here.
    if (m_controller.hasMore() && !m_controller.isLoading())
        m_controller.fetch(false, false);
}

void ReactionRoot::loadMoreAutomatically()
{
    if (!m_controller.hasError())
        loadMore();
}

void ReactionRoot::search(const QString& text)
{
    m_controller.cancelPendingSelection();
    // Trims before cutting, so leading blanks do not use up the limit: three spaces and 250
    // letters give the first 200 letters.
    m_controller.setQuery(text.trimmed().left(kMaximumQueryLength));
    m_controller.fetch(true, true);
}

void ReactionRoot::commitSearch(const QString& text)
{
    m_controller.commitSearch(text);
}

void ReactionRoot::clearSearchHistory()
{
    m_controller.clearSearchHistory();
}

void ReactionRoot::showSection(const QString& section)
{
    m_controller.cancelPendingSelection();
    // An unknown section name keeps the current section, but the query is still emptied and the
    // list fetched again.
    if (const std::optional<ReactionGIFSection> parsed = reactionGIFSectionFromString(section))
        m_controller.setSection(*parsed);
    m_controller.setQuery(QString());
    m_controller.cancelPendingSelection();
    m_controller.fetch(true, false);
}

void ReactionRoot::beginEditing()
{
    m_controller.cancelPendingSelection();
}

void ReactionRoot::setup()
{
    m_controller.beginSetup();
}

void ReactionRoot::close()
{
    m_controller.close();
    if (m_controller.onClose)
        m_controller.onClose();
}

void ReactionRoot::hover(const QString& key)
{
    // The callback may be unset, and calling an empty std::function throws. An empty key means
    // that nothing is hovered and is passed on as nullopt.
    if (m_controller.onHover)
        m_controller.onHover(key.isEmpty() ? std::nullopt : std::optional<QString>(key));
}

void ReactionRoot::reportFrames(const QVariantMap& frames)
{
    ReactionItemFrames::FrameMap reported;
    // A value that holds no rectangle converts to a null one instead of failing.
    for (auto it = frames.constBegin(); it != frames.constEnd(); ++it)
        reported.insert(it.key(), it.value().toRectF());
    m_lastFrames = ReactionItemFrames::visibleItemFrames(reported);
    if (m_controller.onFrames)
        m_controller.onFrames(m_lastFrames);
}
