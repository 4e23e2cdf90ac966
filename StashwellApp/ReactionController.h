#pragma once

#include "Platform/Clock.h"
#include "StashwellApp/ReactionGIFClient.h"
#include "StashwellApp/ReactionGIFSection.h"
#include "StashwellApp/ReactionPendingWork.h"
#include "StashwellApp/ReactionPreviewCache.h"
#include "StashwellCore/ReactionDeliveryState.h"
#include "StashwellCore/ReactionGIFProvider.h"
#include "StashwellCore/ReactionModels.h"

#include <QHash>
#include <QObject>
#include <QRectF>
#include <QStringList>
#include <QUuid>
#include <functional>
#include <map>
#include <memory>
#include <optional>

class ReactionStore;
class KLIPYReactionProvider;

namespace Platform {
class HttpTransport;
class SecretStore;
class TypedSettings;
} // namespace Platform

// What the reactions view model works with besides its store.
struct ReactionControllerServices {
    Platform::Clock& clock;
    Platform::SecretStore& secrets;
    Platform::HttpTransport& transport;
    // The clipboard program's user defaults.
    Platform::TypedSettings& defaults;
    // Lower-case region of the user's locale, sent with list requests.
    QString locale = QStringLiteral("us");
};

// The model behind the reactions panel: the GIF provider made from the stored key, GIF pages
// (debounced search or trending, paging, no duplicates), the recent searches, the preview cache
// within its byte budget, and the choice of a GIF or an emoji with the delivery status on its
// tile. Late results are recognised by generation tokens and dropped. Everything runs on the main
// thread.
class ReactionController : public QObject {
    Q_OBJECT
    Q_PROPERTY(QList<ReactionGIF> gifs READ gifs NOTIFY gifsChanged)
    Q_PROPERTY(bool hasAPIKey READ hasAPIKey NOTIFY hasAPIKeyChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(QString errorMessage READ errorMessageText NOTIFY errorMessageChanged)
    // An error is present, even one without words: automatic paging waits while it is.
    Q_PROPERTY(bool hasError READ hasError NOTIFY errorMessageChanged)
    Q_PROPERTY(QString status READ status NOTIFY statusChanged)
    Q_PROPERTY(bool hasMore READ hasMore NOTIFY hasMoreChanged)
    Q_PROPERTY(bool showingSetup READ showingSetup WRITE setShowingSetup NOTIFY showingSetupChanged)
    Q_PROPERTY(bool held READ held WRITE setHeld NOTIFY heldChanged)
    Q_PROPERTY(QString selectedID READ selectedIDText NOTIFY selectedIDChanged)
    Q_PROPERTY(QString section READ sectionText NOTIFY sectionChanged)
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
    Q_PROPERTY(QStringList recentQueries READ recentQueries NOTIFY recentQueriesChanged)
    Q_PROPERTY(QString deliveryID READ deliveryIDText NOTIFY deliveryChanged)
    Q_PROPERTY(QString deliveryStatus READ deliveryStatus NOTIFY deliveryChanged)

public:
    static constexpr qint64 previewBudget = 29'360'128;
    static constexpr int maximumRecentQueries = 8;
    static constexpr int previewsAfterPage = 18;
    static constexpr int maximumKeyLength = 512;
    static constexpr Platform::Duration debounce = std::chrono::milliseconds(250);
    static constexpr Platform::Duration deliveryLifetime = std::chrono::seconds(2);

    // `injectedProvider`, when given, is used instead of one made from the stored key (and must
    // outlive the model).
    ReactionController(ReactionStore& store, ReactionControllerServices services,
        ReactionControllerProvider* injectedProvider = nullptr, QObject* parent = nullptr);
    ~ReactionController() override;

    // ---- Published state ----
    QList<ReactionGIF> gifs() const { return m_gifs; }
    const QHash<QString, QByteArray>& previewData() const { return m_previews.data(); }
    bool hasAPIKey() const { return m_hasAPIKey; }
    bool isLoading() const { return m_isLoading; }
    std::optional<QString> errorMessage() const { return m_errorMessage; }
    QString errorMessageText() const { return m_errorMessage.value_or(QString()); }
    bool hasError() const { return m_errorMessage.has_value(); }
    QString status() const { return m_status; }
    bool hasMore() const { return m_hasMore; }
    bool showingSetup() const { return m_showingSetup; }
    // Assigning true abandons any choice under way.
    void setShowingSetup(bool showing);
    bool held() const { return m_held; }
    void setHeld(bool held);
    std::optional<QString> selectedID() const { return m_selectedID; }
    QString selectedIDText() const { return m_selectedID.value_or(QString()); }
    void setSelectedID(const std::optional<QString>& id);
    ReactionGIFSection section() const { return m_section; }
    QString sectionText() const { return toString(m_section); }
    void setSection(ReactionGIFSection section);
    QString query() const { return m_query; }
    void setQuery(const QString& query);
    QStringList recentQueries() const { return m_recentQueries; }
    const ReactionDeliveryState& delivery() const { return m_delivery; }
    QString deliveryIDText() const { return m_delivery.id.value_or(QString()); }
    QString deliveryStatus() const { return m_delivery.status; }

    ReactionStore& store() const { return m_store; }
    // The recent emoji as they were when the panel opened; the pinned emoji as they are now.
    QList<ReactionEmoji> recentEmoji() const;
    QList<ReactionEmoji> pinnedEmoji() const;

    // ---- Owner's settings and callbacks (each does nothing until assigned) ----
    bool persistent = false;
    std::optional<QString> scrollAnchor;
    std::function<void(const ReactionGIF&, const QByteArray&)> onGIFData;
    std::function<void(const ReactionEmoji&)> onEmoji;
    std::function<void()> onClose;
    std::function<void()> onWillSelect;
    std::function<void()> onSelectionInvalidated;
    std::function<void()> onSaved;
    std::function<void(const QHash<QString, QRectF>&)> onFrames;
    std::function<void(const std::optional<QString>&)> onHover;
    // The "GIF Connection" window is the view layer's: these show and hide it.
    std::function<void()> onShowSetupWindow;
    std::function<void()> onHideSetupWindow;

    // ---- Showing the panel ----
    void open();
    void close();
    bool isActive() const { return m_active; }

    // Loads the first page (reset) or the next one, after the typing pause when `debounce`.
    void fetch(bool reset, bool debounce);
    // Keeps a search term (the current query when none is given) among the recent ones.
    void commitSearch(const std::optional<QString>& term = std::nullopt);
    void clearSearchHistory();
    // Pins or unpins an emoji, or moves a pin; a write that fails shows on the error line and
    // leaves the pins as they were.
    void toggleFavorite(const ReactionEmoji& emoji);
    void moveFavorite(const QString& glyph, int index);
    // A GIF tile became visible: make sure its preview is cached or on its way.
    void previewAppeared(const ReactionGIF& gif);

    // ---- The GIF service key ----
    // The keyring answers in its own time (it may be showing its unlock prompt): the key
    // operations return at once, and their effects and answers come once it has answered.
    void beginSetup();
    void closeSetup();
    // `done` hears once, later: nothing on success; the view shows its own words on failure.
    using KeyCallback = std::function<void(std::optional<ReactionError>)>;
    void saveKey(const QString& key, KeyCallback done);
    void disconnect(KeyCallback done);

    // ---- Choosing and delivering ----
    void selectGIF(const ReactionGIF& gif);
    void selectEmoji(const ReactionEmoji& emoji);
    void cancelPendingSelection();
    void insertionFailed(const QString& message);
    void recordPasted(const ReactionGIF& gif);
    // A persistent panel's choice has been pasted: the next one is open, with no status left.
    void readyForNextChoice();
    void showDelivery(const QString& id, const QString& status);
    // Downloads a GIF from the clip history, outside any showing of the panel. `done` hears once:
    // the bytes, a failure, or a cancellation when the returned task is cancelled. A download
    // whose client is replaced meanwhile goes on with the new one.
    ReactionTask downloadStoredGIF(const ReactionGIF& gif, ReactionGIFProvider::DataCallback done);

signals:
    void gifsChanged();
    void previewDataChanged();
    void hasAPIKeyChanged();
    void isLoadingChanged();
    void errorMessageChanged();
    void statusChanged();
    void hasMoreChanged();
    void showingSetupChanged();
    void heldChanged();
    void selectedIDChanged();
    void sectionChanged();
    void queryChanged();
    void recentQueriesChanged();
    void deliveryChanged();
    // The store's lists changed through this model (a pasted GIF, a pin): redraw.
    void storeChanged();

private:
    using PendingWork = ReactionPendingWork;

    // Reads the stored key and makes the provider from it; `then` hears, once the keyring has
    // answered, whether the key could be read.
    void refreshProvider(std::function<void(bool keyRead)> then);
    void configure(const std::optional<QString>& key);
    ReactionControllerProvider* provider() const { return m_client.provider(); }
    void useSavedKey(const QString& key);
    void forgetKey();
    void applyPage(const std::shared_ptr<bool>& cancelled, const QUuid& token, bool reset,
        ReactionResult<ReactionGIFPage> result);
    void clearDelivery();
    void setGifs(const QList<ReactionGIF>& gifs);
    void setHasAPIKey(bool value);
    void setIsLoading(bool value);
    void setErrorMessage(const std::optional<QString>& value);
    void setStatus(const QString& value);
    void setHasMore(bool value);
    void setRecentQueries(const QStringList& value);

    ReactionStore& m_store;
    ReactionControllerServices m_services;
    ReactionGIFClient m_client;
    // Showings of the panel so far: a key read answers the showing it was asked for.
    quint64 m_showings = 0;

    QList<ReactionGIF> m_gifs;
    bool m_hasAPIKey = false;
    bool m_isLoading = false;
    std::optional<QString> m_errorMessage;
    QString m_status;
    bool m_hasMore = false;
    bool m_showingSetup = false;
    bool m_setupWindowShown = false;
    bool m_held = false;
    std::optional<QString> m_selectedID;
    ReactionGIFSection m_section = ReactionGIFSection::suggested;
    QString m_query;
    QStringList m_recentQueries;
    ReactionDeliveryState m_delivery;

    bool m_selectionDelivered = false;
    std::optional<QString> m_pendingShareID;
    PendingWork m_fetchTask;
    PendingWork m_selectionTask;
    std::unique_ptr<Platform::Timer> m_deliveryTimer;
    QUuid m_generation = QUuid::createUuid();
    QUuid m_selectionGeneration = QUuid::createUuid();
    bool m_active = false;
    qint64 m_page = 1;
    QHash<QString, ReactionEmoji> m_emojiByID;
    QStringList m_visibleRecentEmojiIDs;
    ReactionPreviewCache m_previews;
};
