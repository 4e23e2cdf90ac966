// The reactions panel's view model in one file, a little over the usual length on purpose: what
// is left here after the preview cache, the GIF client and the stored GIF's download went to
// their own types is one state machine (showing, fetching pages, choosing and delivering) whose
// steps share the same generation tokens and published properties, and it reads best whole.
#include "StashwellApp/ReactionController.h"

#include "Platform/HttpTransport.h"
#include "Platform/MainThread.h"
#include "Platform/TypedSettings.h"
#include "StashwellApp/ReactionKeychain.h"
#include "StashwellApp/ReactionStoredGIF.h"
#include "StashwellCore/KLIPYReactionProvider.h"
#include "StashwellCore/ReactionEmojiCatalog.h"
#include "StashwellCore/ReactionStore.h"

#include <QLoggingCategory>
#include <QPointer>
#include <QSet>

namespace {

// The QtInfoMsg threshold keeps the debug lines of this category silent unless logging rules
// enable them.
Q_LOGGING_CATEGORY(lcDelivery, "dev.larkwen.stashwell.GIFDelivery", QtInfoMsg)

const QString recentSearchesKey = QStringLiteral("reactionRecentSearches");

QString loadFailedText()
{
    return QStringLiteral("GIFs couldn\u2019t be loaded. Check your connection and try again.");
}

QString preparingText()
{
    // Kept in one place because cancelPendingSelection compares the status with this exact text to
    // decide whether to clear it.
    return QStringLiteral("Preparing GIF\u2026");
}

QString describe(const ReactionFailure& failure)
{
    // Only a failure that carries a reaction error has words of its own to show; others get the
    // general connection text.
    return failure.reactionError() ? failure.message() : loadFailedText();
}

bool allowedKeyCharacters(const QString& key)
{
    return KLIPYReactionProvider::passesCharacterTest(key);
}

} // namespace

// The second function given to m_previews compares a preview's token with m_generation, so drawing
// a new generation makes previews asked for under the old one stale.
ReactionController::ReactionController(ReactionStore& store, ReactionControllerServices services,
    ReactionControllerProvider* injectedProvider, QObject* parent)
    : QObject(parent)
    , m_store(store)
    , m_services(std::move(services))
    , m_client(m_services.transport, m_services.defaults, m_services.locale, injectedProvider)
    , m_previews([this] { return m_active; }, [this](const QUuid& token) { return m_generation == token; })
{
    m_previews.budget = previewBudget;
    m_previews.onChanged = [this] { emit previewDataChanged(); };
    // The stored list may be longer than the limit, so it is cut on reading as well as on writing.
    m_recentQueries = m_services.defaults.stringListValue(recentSearchesKey)
                          .value_or(QStringList())
                          .mid(0, maximumRecentQueries);
    for (const ReactionEmoji& emoji : ReactionEmojiCatalog::all())
        m_emojiByID.insert(emoji.glyph, emoji);
}

ReactionController::~ReactionController()
{
    m_fetchTask.cancel();
    m_selectionTask.cancel();
    m_previews.cancel();
}

// ---- Published setters -------------------------------------------------------------------

void ReactionController::setGifs(const QList<ReactionGIF>& gifs)
{
    // Unlike the setters below, this one announces even an equal list.
    m_gifs = gifs;
    emit gifsChanged();
}

void ReactionController::setHasAPIKey(bool value)
{
    if (m_hasAPIKey == value)
        return;
    m_hasAPIKey = value;
    emit hasAPIKeyChanged();
}

void ReactionController::setIsLoading(bool value)
{
    if (m_isLoading == value)
        return;
    m_isLoading = value;
    emit isLoadingChanged();
}

void ReactionController::setErrorMessage(const std::optional<QString>& value)
{
    if (m_errorMessage == value)
        return;
    m_errorMessage = value;
    emit errorMessageChanged();
}

void ReactionController::setStatus(const QString& value)
{
    if (m_status == value)
        return;
    m_status = value;
    emit statusChanged();
}

void ReactionController::setHasMore(bool value)
{
    if (m_hasMore == value)
        return;
    m_hasMore = value;
    emit hasMoreChanged();
}

void ReactionController::setRecentQueries(const QStringList& value)
{
    if (m_recentQueries == value)
        return;
    m_recentQueries = value;
    emit recentQueriesChanged();
}

void ReactionController::setShowingSetup(bool showing)
{
    if (m_showingSetup != showing) {
        m_showingSetup = showing;
        emit showingSetupChanged();
    }
    // Outside the change check: asking for the setup again while it is showing still cancels a
    // pending choice.
    if (showing)
        cancelPendingSelection();
}

void ReactionController::setHeld(bool held)
{
    if (m_held == held)
        return;
    m_held = held;
    emit heldChanged();
}

void ReactionController::setSelectedID(const std::optional<QString>& id)
{
    if (m_selectedID == id)
        return;
    m_selectedID = id;
    emit selectedIDChanged();
}

void ReactionController::setSection(ReactionGIFSection section)
{
    if (m_section == section)
        return;
    m_section = section;
    emit sectionChanged();
}

void ReactionController::setQuery(const QString& query)
{
    if (m_query == query)
        return;
    // Only stores and announces the text; loading results for it takes a separate call to fetch.
    m_query = query;
    emit queryChanged();
}

QList<ReactionEmoji> ReactionController::recentEmoji() const
{
    // Follows the order copied from the store in open(), so emoji used while the panel is showing
    // do not move the row. Glyphs the catalog does not know are left out.
    QList<ReactionEmoji> result;
    for (const QString& glyph : m_visibleRecentEmojiIDs) {
        const auto found = m_emojiByID.constFind(glyph);
        if (found != m_emojiByID.cend())
            result.append(*found);
    }
    return result;
}

QList<ReactionEmoji> ReactionController::pinnedEmoji() const
{
    QList<ReactionEmoji> result;
    // Read from the store on each call, unlike the recent row, so a toggled or moved favorite
    // shows as soon as storeChanged is handled.
    for (const QString& glyph : m_store.favoriteEmojiIDs()) {
        const auto found = m_emojiByID.constFind(glyph);
        if (found != m_emojiByID.cend())
            result.append(*found);
    }
    return result;
}

// ---- Provider --------------------------------------------------------------------------------

void ReactionController::configure(const std::optional<QString>& key)
{
    setHasAPIKey(key && !key->isEmpty());
    m_client.use(key);
}

void ReactionController::refreshProvider(std::function<void(bool keyRead)> then)
{
    // With an injected provider the keyring is not touched and `then` runs before this call
    // returns, so callers must have their state ready beforehand.
    if (m_client.injected()) {
        m_client.useInjected();
        setHasAPIKey(true);
        then(true);
        return;
    }
    QPointer<ReactionController> self(this);
    // Noted before the read starts; saveKey and disconnect call keyChanging before their own
    // keyring work, which lets the answer below tell that it is out of date.
    const quint64 changes = m_client.keyChanges();
    ReactionKeychain::load(
        m_services.secrets, [self, changes, then](ReactionResult<std::optional<QString>> stored) {
            if (!self)
                return;
            // A key saved or removed since the read began is the one that counts.
            if (stored.ok() && changes == self->m_client.keyChanges())
                self->configure(stored.value());
            then(stored.ok());
        });
}

// ---- Showing ---------------------------------------------------------------------------------

void ReactionController::open()
{
    // Ends the previous showing first, so its tasks, tokens and delivery line cannot carry over
    // into this one.
    close();
    // The key read needs a number of its own: m_generation may be renewed by a search during the
    // read, and that must not make the answer look as if it belonged to an earlier showing.
    const quint64 showing = ++m_showings;
    m_visibleRecentEmojiIDs = m_store.recentEmojiIDs();
    m_active = true;
    m_selectionDelivered = false;
    setSelectedID(std::nullopt);
    setStatus(QString());
    setErrorMessage(std::nullopt);
    setSection(ReactionGIFSection::suggested);
    // Until the keyring has answered, the GIF area waits rather than asking for a key.
    if (m_gifs.isEmpty())
        setIsLoading(true);
    QPointer<ReactionController> self(this);
    refreshProvider([self, showing](bool keyRead) {
        if (!self || !self->m_active || self->m_showings != showing)
            return;
        // close() keeps the list, so reopening with GIFs already loaded shows them without another
        // fetch.
        if (self->m_gifs.isEmpty()) {
            self->cancelPendingSelection();
            self->fetch(true, false);
        }
        // The first fetch clears the error line; a key we could not read must still be told.
        if (!keyRead)
            self->setErrorMessage(
                QStringLiteral("GIF settings couldn\u2019t be opened. Try connecting again."));
    });
}

void ReactionController::close()
{
    if (m_setupWindowShown) {
        // Lowered before the hook runs, so a hook that calls back into close() or closeSetup()
        // does not hide the window twice.
        m_setupWindowShown = false;
        if (onHideSetupWindow)
            onHideSetupWindow();
    }
    clearDelivery();
    m_active = false;
    // Both tokens are renewed along with cancelling the tasks, so an answer already on its way
    // fails its token check even if the panel is open again by then.
    m_generation = QUuid::createUuid();
    m_selectionGeneration = QUuid::createUuid();
    m_fetchTask.cancel();
    m_selectionTask.cancel();
    m_previews.cancel();
    m_previews.forgetOrder();
    setIsLoading(false);
    setSelectedID(std::nullopt);
    if (m_showingSetup) {
        m_showingSetup = false;
        emit showingSetupChanged();
    }
}

// ---- Fetching --------------------------------------------------------------------------------

void ReactionController::fetch(bool reset, bool debounceFirst)
{
    if (!m_active)
        return;
    m_fetchTask.cancel();
    if (reset)
        m_generation = QUuid::createUuid();
    const QUuid token = m_generation;
    if (reset)
        setHasMore(false);
    setErrorMessage(std::nullopt);
    if (!provider()) {
        setIsLoading(false);
        return;
    }
    // m_page is the last page applied: after page 2, a call without reset asks for page 3.
    const int page = reset ? 1 : int(m_page + 1);
    // Copied now, so a debounced start searches for what was set at the time of this call.
    const QString query = m_query;
    const ReactionGIFSection section = m_section;
    setIsLoading(true);

    // Identifies this one fetch. The token cannot do that alone, since two fetches for further
    // pages share a generation.
    auto cancelled = std::make_shared<bool>(false);
    m_fetchTask.cancelled = cancelled;
    QPointer<ReactionController> self(this);
    auto start = [self, cancelled, token, reset, page, query, section] {
        // Checked again because the debounce may have passed in between: the panel can have closed
        // or the key been removed.
        if (!self || *cancelled || !self->m_active || self->m_generation != token || !self->provider())
            return;
        auto done = [self, cancelled, token, reset](ReactionResult<ReactionGIFPage> result) {
            if (self)
                self->applyPage(cancelled, token, reset, std::move(result));
        };
        ReactionTask task;
        // A query takes precedence over the section, which only matters while the query is empty.
        if (!query.isEmpty())
            task = self->provider()->search(query, page, done);
        else if (section == ReactionGIFSection::recent)
            task = self->provider()->recent(page, done);
        else
            task = self->provider()->trending(page, done);
        // The provider may answer before its call returns. applyPage has then already emptied
        // m_fetchTask, or a newer fetch has taken it, and this handle must not be put there.
        if (self->m_fetchTask.cancelled == cancelled)
            self->m_fetchTask.task = task;
    };
    if (debounceFirst)
        m_fetchTask.timer = m_services.clock.singleShot(debounce, start);
    else
        start();
}

void ReactionController::applyPage(const std::shared_ptr<bool>& cancelled, const QUuid& token, bool reset,
    ReactionResult<ReactionGIFPage> result)
{
    // A superseded fetch applies nothing, whatever its outcome.
    if (*cancelled || !m_active || m_generation != token)
        return;
    if (!result.ok()) {
        // Emptied before any signal goes out, so a fetch started by a listener is not wiped here.
        // m_page is untouched on failure: if page 3 fails, the next call without reset asks for
        // page 3 again.
        m_fetchTask = {};
        // Not cancelled by us: its client went away under it. The list stays as it was.
        if (result.failure().isCancelled()) {
            setIsLoading(false);
            return;
        }
        setIsLoading(false);
        setErrorMessage(describe(result.failure()));
        return;
    }
    m_fetchTask = {};
    const ReactionGIFPage& page = result.value();
    // Taken from the answer rather than the request, so the next page is counted from what the
    // provider says it sent.
    m_page = page.page;
    setHasMore(page.hasNext);
    QList<ReactionGIF> gifs = reset ? QList<ReactionGIF>() : m_gifs;
    QSet<QString> ids;
    for (const ReactionGIF& gif : gifs)
        ids.insert(gif.id);
    // Pages can overlap, and ids must stay unique in the list: A, B followed by a page of B, C
    // gives A, B, C. A repeat within one page is dropped too.
    for (const ReactionGIF& gif : page.items) {
        if (ids.contains(gif.id))
            continue;
        ids.insert(gif.id);
        gifs.append(gif);
    }
    setGifs(gifs);
    // On a reset `ids` holds exactly the new list, so previews of GIFs found in both lists are
    // kept and the rest go.
    if (reset) {
        m_previews.cancel();
        if (m_previews.keepOnly(ids))
            emit previewDataChanged();
    }
    setIsLoading(false);
    // Counted from the top of the whole list, also after a further page. The loop runs over a
    // copy, so a listener that changes m_gifs does not disturb it.
    const QList<ReactionGIF> first = m_gifs.mid(0, previewsAfterPage);
    for (const ReactionGIF& gif : first)
        previewAppeared(gif);
}

void ReactionController::commitSearch(const std::optional<QString>& term)
{
    const QString trimmed = term.value_or(m_query).trimmed();
    if (trimmed.isEmpty())
        return;
    // The newest term goes first and replaces earlier spellings that differ only in case: "Cat" on
    // top of "cat", "dog" gives "Cat", "dog". The limit is applied last, so the oldest term falls
    // off.
    QStringList queries { trimmed };
    for (const QString& earlier : m_recentQueries) {
        if (earlier.compare(trimmed, Qt::CaseInsensitive) != 0)
            queries.append(earlier);
    }
    setRecentQueries(queries.mid(0, maximumRecentQueries));
    m_services.defaults.setValue(recentSearchesKey, m_recentQueries);
    m_services.defaults.sync();
}

void ReactionController::clearSearchHistory()
{
    setRecentQueries({});
    m_services.defaults.remove(recentSearchesKey);
    m_services.defaults.sync();
}

void ReactionController::toggleFavorite(const ReactionEmoji& emoji)
{
    // The store's result stands for an error here, so the true branch is the failure; moveFavorite
    // and recordGIF are read the same way.
    if (m_store.toggleFavorite(emoji)) {
        setErrorMessage(QStringLiteral("This favorite couldn\u2019t be saved."));
        return;
    }
    emit storeChanged();
}

void ReactionController::moveFavorite(const QString& glyph, int index)
{
    if (m_store.moveFavorite(glyph, index)) {
        setErrorMessage(QStringLiteral("Favorite order couldn\u2019t be saved."));
        return;
    }
    emit storeChanged();
}

// ---- Previews --------------------------------------------------------------------------------

void ReactionController::previewAppeared(const ReactionGIF& gif)
{
    m_previews.appeared(gif, provider(), m_generation);
}

// ---- Key -------------------------------------------------------------------------------------

void ReactionController::beginSetup()
{
    // The setup window opens without waiting for the keyring; the read below only refreshes the
    // provider and reports a failure when it ends.
    cancelPendingSelection();
    setShowingSetup(true);
    QPointer<ReactionController> self(this);
    refreshProvider([self](bool keyRead) {
        if (self && !keyRead)
            self->setErrorMessage(QStringLiteral("GIF settings couldn\u2019t be opened."));
    });
    m_setupWindowShown = true;
    if (onShowSetupWindow)
        onShowSetupWindow();
}

void ReactionController::closeSetup()
{
    setShowingSetup(false);
    if (m_setupWindowShown) {
        m_setupWindowShown = false;
        if (onHideSetupWindow)
            onHideSetupWindow();
    }
}

void ReactionController::saveKey(const QString& key, KeyCallback done)
{
    const QString trimmed = key.trimmed();
    // Length and characters are tested on the trimmed key, the same text that is saved, so spaces
    // around a pasted key do not count against it.
    if (trimmed.isEmpty() || trimmed.size() > maximumKeyLength || !allowedKeyCharacters(trimmed)) {
        // Posted rather than called directly, so `done` does not run inside saveKey.
        Platform::postToMain([done] {
            if (done)
                done(ReactionError::missingAPIKey());
        });
        return;
    }
    // Must come before the save starts: a key read begun earlier would otherwise bring the old key
    // back when it answers.
    m_client.keyChanging();
    QPointer<ReactionController> self(this);
    ReactionKeychain::save(
        m_services.secrets, trimmed, [self, trimmed, done](std::optional<ReactionError> error) {
            // The provider changes only once the key is stored; after an error the previous one
            // stays in use. `done` is called even if the controller is gone.
            if (self && !error)
                self->useSavedKey(trimmed);
            if (done)
                done(error);
        });
}

void ReactionController::useSavedKey(const QString& key)
{
    m_selectionTask.cancel();
    m_selectionGeneration = QUuid::createUuid();
    // Has to precede the fetch below, which gives up at once without a provider.
    configure(key);
    closeSetup();
    setErrorMessage(std::nullopt);
    // With the panel closed nothing is loaded now; the next open() fetches if the list is empty.
    if (m_active) {
        cancelPendingSelection();
        fetch(true, false);
    }
}

void ReactionController::disconnect(KeyCallback done)
{
    m_client.keyChanging();
    QPointer<ReactionController> self(this);
    // Nothing is forgotten until the keyring confirms the removal, so on an error the GIFs and the
    // provider stay as they are.
    ReactionKeychain::remove(m_services.secrets, [self, done](std::optional<ReactionError> error) {
        if (self && !error)
            self->forgetKey();
        if (done)
            done(error);
    });
}

void ReactionController::forgetKey()
{
    cancelPendingSelection();
    // Nothing asked of the old key may land after it is gone: the fetch and the previews in
    // flight are cancelled and every earlier token goes stale.
    m_fetchTask.cancel();
    m_previews.cancel();
    m_generation = QUuid::createUuid();
    setIsLoading(false);
    configure(std::nullopt);
    // Emptying the list also makes the next open() fetch again rather than show GIFs loaded with
    // the old key.
    setGifs({});
    if (m_previews.clear())
        emit previewDataChanged();
    closeSetup();
}

// ---- Choosing and delivering -----------------------------------------------------------------

void ReactionController::selectGIF(const ReactionGIF& gif)
{
    if (!m_active || (!persistent && m_selectionDelivered) || !provider())
        return;
    cancelPendingSelection();
    if (onWillSelect)
        onWillSelect();
    m_selectionTask.cancel();
    // Drawn after the hooks have run, so a cancellation they cause does not make this download
    // stale.
    m_selectionGeneration = QUuid::createUuid();
    const QUuid token = m_selectionGeneration;
    // Choosing a GIF is what puts the current query among the recent searches; a blank query adds
    // nothing.
    commitSearch();
    showDelivery(gif.id, QStringLiteral("Downloading\u2026"));
    setStatus(preparingText());
    qCDebug(lcDelivery, "download-start");
    const Platform::MonotonicTime started = m_services.clock.monotonicNow();

    auto cancelled = std::make_shared<bool>(false);
    m_selectionTask.cancelled = cancelled;
    QPointer<ReactionController> self(this);
    ReactionTask task = provider()->downloadGIF(
        gif, [self, gif, token, cancelled, started](ReactionResult<QByteArray> result) {
            if (!self || *cancelled || !self->m_active || self->m_selectionGeneration != token)
                return;
            // A cancellation that reaches us here was not ours (ours mark the task first): the
            // client went away under the download, which has failed as any other.
            if (!result.ok()) {
                self->m_selectionTask = {};
                qCDebug(lcDelivery, "download-failed");
                self->setStatus(QString());
                self->setErrorMessage(describe(result.failure()));
                self->showDelivery(gif.id, QStringLiteral("Download failed"));
                return;
            }
            // Guards against a repeated answer: after the first delivery the token still matches,
            // so only this flag stops a second paste.
            if (self->m_selectionDelivered)
                return;
            self->m_selectionTask = {};
            const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
                self->m_services.clock.monotonicNow() - started);
            qCDebug(lcDelivery, "download-finished ms=%ld bytes=%ld", long(elapsed.count()),
                long(result.value().size()));
            // All of this is set before the hook, because onGIFData may report back at once, and
            // recordPasted and insertionFailed rely on the pending id and the delivery line.
            self->m_selectionDelivered = true;
            self->m_pendingShareID = gif.id;
            self->showDelivery(gif.id, QStringLiteral("Pasting\u2026"));
            if (self->onGIFData)
                self->onGIFData(gif, result.value());
        });
    // As in fetch, an answer that came during the call has already emptied m_selectionTask, and
    // the handle is then dropped.
    if (m_selectionTask.cancelled == cancelled)
        m_selectionTask.task = task;
}

void ReactionController::selectEmoji(const ReactionEmoji& emoji)
{
    if (!m_active || (!persistent && m_selectionDelivered))
        return;
    cancelPendingSelection();
    if (onWillSelect)
        onWillSelect();
    // Nothing has to be downloaded, so the choice counts as delivered at once. It is set after
    // cancelPendingSelection, which clears the flag.
    m_selectionDelivered = true;
    m_selectionGeneration = QUuid::createUuid();
    m_selectionTask.cancel();
    if (ReactionDeliveryState::isInProgress(m_delivery.status))
        clearDelivery();
    if (onEmoji)
        onEmoji(emoji);
}

void ReactionController::cancelPendingSelection()
{
    // Called even when nothing is pending, so the hook must tolerate being told without a choice
    // under way.
    if (onSelectionInvalidated)
        onSelectionInvalidated();
    m_selectionDelivered = false;
    m_pendingShareID.reset();
    m_selectionGeneration = QUuid::createUuid();
    m_selectionTask.cancel();
    // Only a delivery still in progress is removed; an outcome such as "Download failed" stays
    // until its timer ends.
    if (ReactionDeliveryState::isInProgress(m_delivery.status)) {
        clearDelivery();
        qCDebug(lcDelivery, "selection-cancelled");
    }
    // Other messages stay, since they may report something unrelated to the cancelled choice.
    if (m_status == preparingText())
        setStatus(QString());
}

void ReactionController::insertionFailed(const QString& message)
{
    m_selectionDelivered = false;
    // The GIF did not reach its target, so no share may be reported for it later.
    m_pendingShareID.reset();
    // Published twice, so a repeated message is announced again.
    m_status = QString();
    emit statusChanged();
    m_status = message;
    emit statusChanged();
    // A failed emoji has no delivery line of its own, so only the status above tells of it.
    if (!m_delivery.id || !ReactionDeliveryState::isInProgress(m_delivery.status))
        return;
    // The start of the message picks the short outcome: one beginning with "Copied" shows
    // "Copied", anything else "Not pasted". Rewording those messages changes what is shown here.
    const QString outcome = message.startsWith(QLatin1String("Copied")) ? QStringLiteral("Copied")
                                                                        : QStringLiteral("Not pasted");
    showDelivery(*m_delivery.id, outcome);
    qCDebug(lcDelivery, "insertion-rejected");
}

void ReactionController::recordPasted(const ReactionGIF& gif)
{
    if (m_store.recordGIF(gif))
        setStatus(QStringLiteral("Recent reactions couldn\u2019t be saved."));
    else
        emit storeChanged();
    // Only the GIF last delivered is reported as shared. The id is cleared before the call, so
    // recording the same GIF again sends no second report, and the result of the report is
    // ignored.
    if (m_pendingShareID == gif.id && provider()) {
        m_pendingShareID.reset();
        provider()->recordShare(gif, [](ReactionResult<std::monostate>) {});
    }
}

void ReactionController::readyForNextChoice()
{
    // Lighter than cancelPendingSelection: the token, the task and the delivery line stay, and
    // onSelectionInvalidated is not called.
    m_selectionDelivered = false;
    m_pendingShareID.reset();
    setStatus(QString());
}

void ReactionController::clearDelivery()
{
    // Dropped even when there is nothing to clear, so an old timer cannot remove a line shown
    // later.
    m_deliveryTimer.reset();
    if (m_delivery == ReactionDeliveryState {})
        return;
    m_delivery = {};
    emit deliveryChanged();
}

void ReactionController::showDelivery(const QString& id, const QString& status)
{
    if (!m_delivery.show(id, status))
        return;
    emit deliveryChanged();
    m_deliveryTimer.reset();
    // A line in progress gets no timer and stays until an outcome replaces it or it is cleared;
    // outcomes leave by themselves after deliveryLifetime.
    if (ReactionDeliveryState::isInProgress(status))
        return;
    QPointer<ReactionController> self(this);
    m_deliveryTimer = m_services.clock.singleShot(deliveryLifetime, [self] {
        if (self)
            self->clearDelivery();
    });
}

ReactionTask ReactionController::downloadStoredGIF(
    const ReactionGIF& gif, ReactionGIFProvider::DataCallback done)
{
    // The provider is looked up when the download asks for it, giving null once the controller is
    // gone. The secret store is captured by reference, so it must outlive the key read.
    QPointer<ReactionController> self(this);
    Platform::SecretStore& secrets = m_services.secrets;
    return ReactionStoredGIF::download(
        gif, std::move(done), [self] { return self ? self->provider() : nullptr; },
        [&secrets](std::function<void(ReactionResult<std::optional<QString>>)> read) {
            ReactionKeychain::load(secrets, std::move(read));
        },
        [self](const std::optional<QString>& key) {
            // A key read along the way is used only if there is still no provider, so it does not
            // replace one set up meanwhile.
            if (self && !self->provider())
                self->configure(key);
        });
}
