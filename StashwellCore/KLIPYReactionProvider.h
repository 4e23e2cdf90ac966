#pragma once

#include "Platform/HttpTransport.h"
#include "StashwellCore/ReactionGIFProvider.h"

#include <QObject>
#include <QStringList>
#include <QUrl>
#include <map>
#include <memory>
#include <variant>

// The client of the KLIPY GIF service: search, trending and recent lists, share reports, and GIF
// and preview downloads. Every request goes through one loader that talks only HTTPS to the
// service's own hosts (checked again on every redirect hop), accepts only a 2xx status and never
// holds more than a fixed number of bytes of a reply. Request addresses carry the user's service
// key, so no address is ever logged or put into an error text.
//
// Operations start at once and answer on the main thread through their callbacks, each exactly
// once; several may be in flight together. Destroying the client cancels what is in flight, and
// each such request answers with a cancellation.
class KLIPYReactionProvider final : public QObject, public ReactionControllerProvider {
    Q_OBJECT

public:
    static constexpr qint64 listReplyLimit = 2'097'152;
    static constexpr qint64 shareReplyLimit = 65'536;
    static constexpr qint64 previewLimit = 4'194'304;
    static constexpr qint64 gifLimit = 20'971'520;
    static constexpr int perPage = 24;
    static constexpr int maximumQueryLength = 200;

    // The service's API host, on which every list and share request is made.
    static QString apiHost();
    // The API host and the three hosts that serve GIF and preview files, lower-case.
    static const QStringList& allowedHosts();

    // `transport` must outlive the client.
    KLIPYReactionProvider(QString apiKey, QString customerID, QString locale,
        Platform::HttpTransport& transport, QObject* parent = nullptr);
    ~KLIPYReactionProvider() override;

    ReactionTask search(const QString& query, int page, PageCallback done) override;
    ReactionTask trending(int page, PageCallback done) override;
    // The service's recent list for this installation's customer identifier.
    ReactionTask recent(int page, PageCallback done) override;
    // Tells the service that a GIF was pasted.
    ReactionTask recordShare(const ReactionGIF& gif, DoneCallback done) override;
    ReactionTask downloadGIF(const ReactionGIF& gif, DataCallback done) override;
    ReactionTask downloadPreview(const ReactionGIF& gif, DataCallback done) override;

    // The address of a list request ("search" or "trending").
    ReactionResult<QUrl> requestURL(const QString& endpoint, const QString& query, int page) const;
    // The address of a resource under one customer or one GIF ("recent", "share").
    ReactionResult<QUrl> scopedURL(const QString& action, const QString& component) const;
    // A list reply as a page of GIFs.
    static ReactionResult<ReactionGIFPage> decode(const QByteArray& reply);
    // Whether the loader may fetch from this address.
    static bool allowed(const QUrl& url);
    // Letters, marks, digits, "-" and "_" only: what may stand in a path segment we form.
    static bool passesCharacterTest(const QString& text);

private:
    struct Load;

    ReactionTask fetch(const QString& endpoint, const QString& query, int page, PageCallback done);
    ReactionTask fetchPage(const QUrl& url, PageCallback done);
    ReactionTask download(const QUrl& url, qint64 limit, DataCallback done);
    ReactionTask load(Platform::HttpRequest request, qint64 limit, DataCallback done);
    template <typename T>
    ReactionTask failLater(ReactionFailure failure, std::function<void(ReactionResult<T>)> done);
    void complete(quint64 id, ReactionResult<QByteArray> result);
    void cancelLoad(quint64 id);

    const QString m_apiKey;
    const QString m_customerID;
    const QString m_locale;
    Platform::HttpTransport& m_transport;
    std::map<quint64, std::unique_ptr<Load>> m_loads;
    quint64 m_nextLoad = 1;
};
