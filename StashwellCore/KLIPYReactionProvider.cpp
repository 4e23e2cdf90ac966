/*
 * Asks the KLIPY service for pages of GIFs, downloads their files and reports shares. The public
 * calls build an address and hand it to load, which checks it, registers a Load under a fresh id
 * and starts the transport. The handlers gather the body in that Load until complete takes it out
 * of m_loads and posts the answer to the main thread. Since an answer needs the entry to be there,
 * the first outcome wins and later ones for the same id are dropped. Requests refused before they
 * start answer through failLater, also by a posted call.
 */
#include "StashwellCore/KLIPYReactionProvider.h"

#include "Platform/MainThread.h"
#include "StashwellCore/ReactionJson.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QLoggingCategory>
#include <QPointer>
#include <QTextBoundaryFinder>

namespace {

Q_LOGGING_CATEGORY(lcKlipy, "dev.larkwen.stashwell.reactions.klipy")

constexpr std::chrono::milliseconds requestTimeout { 20'000 };
// Bounds the whole transfer, while the 20 seconds above bound the idle time; a server that keeps
// trickling bytes is stopped by this one.
constexpr std::chrono::milliseconds transferTimeout { 40'000 };

// Checks the signature of the two GIF versions only; an empty or shorter body fails, and the rest
// of the file is not examined.
bool startsAsGIF(const QByteArray& bytes)
{
    return bytes.startsWith("GIF87a") || bytes.startsWith("GIF89a");
}

// The first `count` user-perceived characters of `text`.
QString leadingCharacters(const QString& text, int count)
{
    // Cutting at grapheme boundaries keeps an emoji or an accented letter made of several code
    // units whole.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int taken = 0;
    qsizetype end = 0;
    while (taken < count) {
        // Returns -1 once the text is used up. For "abc" and a count of 5 the boundaries are 1, 2,
        // 3 and then -1, so the text comes back unchanged.
        const qsizetype next = finder.toNextBoundary();
        if (next < 0)
            return text;
        end = next;
        ++taken;
    }
    return text.left(end);
}

// Encodes the separators too, so a value cannot end its own query item: "cats & dogs" becomes
// "cats%20%26%20dogs". The result is pure ASCII, which makes the Latin-1 conversion lossless.
QString queryValue(const QString& value)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

// ---- Reply records --------------------------------------------------------------------------
// A required key must be there with its type; an optional key may be missing or null, and is
// otherwise held to its type too. Any breach makes the whole reply undecodable.

struct DecodeError {
    QString text;
};

struct Media {
    // Kept beside the parsed address for allowedText, which needs the original spelling.
    QString urlText;
    QUrl url;
    qint64 width = 0;
    qint64 height = 0;
};

// A result without id, slug or file still decodes; convert then leaves it out. A missing type
// fails the whole reply.
struct Item {
    std::optional<qint64> id;
    std::optional<QString> slug;
    std::optional<QString> title;
    QString type;
    std::optional<QString> content;
    // size name → format name → rendition
    std::optional<std::map<QString, std::map<QString, Media>>> file;
};

bool isAbsent(const QJsonObject& object, const QString& key)
{
    return !object.contains(key) || object.value(key).isNull();
}

// The reader gives nullopt both for a missing key and for a wrong type, and both throw here. The
// returned optional therefore always holds a value, and callers dereference it without a test.
template <typename T>
std::optional<T> required(
    const QJsonObject& object, const char* key, std::optional<T> (*read)(const QJsonObject&, const QString&))
{
    const QString name = QString::fromLatin1(key);
    auto value = read(object, name);
    if (!value)
        throw DecodeError { QStringLiteral("The reply's \"%1\" is missing or of the wrong type.").arg(name) };
    return value;
}

// Only a missing or null key gives nullopt. A key that is present goes through required, so a
// value its reader rejects throws rather than passing for absent.
template <typename T>
std::optional<T> optional(
    const QJsonObject& object, const char* key, std::optional<T> (*read)(const QJsonObject&, const QString&))
{
    const QString name = QString::fromLatin1(key);
    if (isAbsent(object, name))
        return std::nullopt;
    return required<T>(object, key, read);
}

Media decodeMedia(const QJsonValue& value)
{
    if (!value.isObject())
        throw DecodeError { QStringLiteral("A rendition of the reply is not an object.") };
    const QJsonObject object = value.toObject();
    Media media;
    media.urlText = *required<QString>(object, "url", ReactionJson::string);
    // Strict parsing rejects a malformed address instead of quietly repairing it into a different
    // one.
    media.url = QUrl(media.urlText, QUrl::StrictMode);
    if (media.urlText.isEmpty() || !media.url.isValid())
        throw DecodeError { QStringLiteral("A rendition of the reply has an unreadable address.") };
    media.width = *required<qint64>(object, "width", ReactionJson::integer);
    media.height = *required<qint64>(object, "height", ReactionJson::integer);
    return media;
}

Item decodeItem(const QJsonValue& value)
{
    if (!value.isObject())
        throw DecodeError { QStringLiteral("A result of the reply is not an object.") };
    const QJsonObject object = value.toObject();
    Item item;
    item.id = optional<qint64>(object, "id", ReactionJson::integer);
    item.slug = optional<QString>(object, "slug", ReactionJson::string);
    item.title = optional<QString>(object, "title", ReactionJson::string);
    item.type = *required<QString>(object, "type", ReactionJson::string);
    item.content = optional<QString>(object, "content", ReactionJson::string);
    if (const auto file = optional<QJsonObject>(object, "file", ReactionJson::object)) {
        std::map<QString, std::map<QString, Media>> sizes;
        for (auto size = file->begin(); size != file->end(); ++size) {
            if (!size.value().isObject())
                throw DecodeError { QStringLiteral("A size of the reply is not an object.") };
            const QJsonObject formats = size.value().toObject();
            // Creates the entry even when the size lists no formats; rendition then finds the size
            // without a GIF and tries the next.
            std::map<QString, Media>& byFormat = sizes[size.key()];
            // Every format is decoded, not only "gif", so one broken rendition of any format fails
            // the whole reply.
            for (auto format = formats.begin(); format != formats.end(); ++format)
                byFormat.emplace(format.key(), decodeMedia(format.value()));
        }
        item.file = std::move(sizes);
    }
    return item;
}

// Returns the GIF of the first listed size that has one: if "hd" holds only other formats and "md"
// has a GIF, the one from "md" is taken. item.file must be set, and the pointer is valid only as
// long as the item.
const Media* rendition(const Item& item, std::initializer_list<const char*> sizes)
{
    for (const char* size : sizes) {
        const auto found = item.file->find(QString::fromLatin1(size));
        if (found == item.file->end())
            continue;
        const auto gif = found->second.find(QStringLiteral("gif"));
        if (gif != found->second.end())
            return &gif->second;
    }
    return nullptr;
}

// The allow-list test on the address as the service wrote it: the scheme must be written
// "https" exactly (the parsed form no longer shows how it was written).
bool allowedText(const Media& media)
{
    return media.urlText.startsWith(QLatin1String("https:")) && KLIPYReactionProvider::allowed(media.url);
}

// An item that cannot be used gives nullopt and is skipped by decode, while the rest of the page
// stands. This is milder than a DecodeError, which rejects the reply.
std::optional<ReactionGIF> convert(const Item& item)
{
    if (item.type != QStringLiteral("gif") || !item.id || !item.slug || !item.file)
        return std::nullopt;
    // The GIF to paste is sought from the largest size down, the preview from the smallest up.
    // With a single size present, both are the same rendition.
    const Media* gif = rendition(item, { "hd", "md", "sm" });
    const Media* preview = rendition(item, { "xs", "sm", "md", "hd" });
    if (!gif || !preview || !allowedText(*gif) || !allowedText(*preview))
        return std::nullopt;
    // Only the GIF's own measures are tested, because the preview's are not passed on.
    if (gif->width < 1 || gif->height < 1)
        return std::nullopt;
    return ReactionGIF { QString::number(*item.id), *item.slug, item.title.value_or(QStringLiteral("GIF")),
        preview->url, gif->url, gif->width, gif->height, QStringLiteral("KLIPY") };
}

// Valid JSON whose top level is an array or is empty is refused as well, since every reply read
// here is an object.
QJsonObject parseObject(const QByteArray& bytes)
{
    QJsonParseError error {};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError)
        throw DecodeError { QStringLiteral("The reply is not JSON: %1.").arg(error.errorString()) };
    if (!document.isObject())
        throw DecodeError { QStringLiteral("The reply is not a JSON object.") };
    return document.object();
}

} // namespace

// State of one running request. The transport handlers point straight at it, so it lives on the
// heap, owned by m_loads until complete moves it into the posted answer.
struct KLIPYReactionProvider::Load {
    std::unique_ptr<Platform::HttpCall> call;
    QByteArray buffer;
    qint64 limit = 0;
    DataCallback done;
};

QString KLIPYReactionProvider::apiHost()
{
    return QStringLiteral("api.klipy.com");
}

// Hosts are compared whole, so another subdomain of the same service is refused until it is listed
// here.
const QStringList& KLIPYReactionProvider::allowedHosts()
{
    static const QStringList hosts { apiHost(), QStringLiteral("static.klipy.com"),
        QStringLiteral("static1.klipy.com"), QStringLiteral("static2.klipy.com") };
    return hosts;
}

KLIPYReactionProvider::KLIPYReactionProvider(
    QString apiKey, QString customerID, QString locale, Platform::HttpTransport& transport, QObject* parent)
    : QObject(parent)
    , m_apiKey(std::move(apiKey))
    , m_customerID(std::move(customerID))
    , m_locale(std::move(locale))
    , m_transport(transport)
{
}

KLIPYReactionProvider::~KLIPYReactionProvider()
{
    // Whoever asked still hears once: the client is replaced or dropped under a request only by
    // its owner, and the caller of that request may be someone else (a paste waiting for a GIF).
    for (auto& [id, load] : m_loads) {
        load->call->cancel();
        // The posted call owns the callback and nothing of this object, which will be gone when it
        // runs.
        Platform::postToMain([done = std::move(load->done)] { done(ReactionFailure::cancelled()); });
    }
}

// Accepts letters, marks, numbers, "-" and "_", so text placed in a path cannot hold "/", ".", "%"
// or "?" and alter the address: "cat-gif_2" passes, "a/b" does not. Empty text passes, so callers
// test for that themselves.
bool KLIPYReactionProvider::passesCharacterTest(const QString& text)
{
    // Going by UCS-4 judges a letter outside the basic plane as one character instead of two
    // surrogates, which would fail.
    for (const char32_t scalar : text.toUcs4()) {
        if (scalar == U'-' || scalar == U'_')
            continue;
        switch (QChar::category(scalar)) {
        case QChar::Letter_Uppercase:
        case QChar::Letter_Lowercase:
        case QChar::Letter_Titlecase:
        case QChar::Letter_Modifier:
        case QChar::Letter_Other:
        case QChar::Mark_NonSpacing:
        case QChar::Mark_SpacingCombining:
        case QChar::Mark_Enclosing:
        case QChar::Number_DecimalDigit:
        case QChar::Number_Letter:
        case QChar::Number_Other:
            continue;
        default:
            return false;
        }
    }
    return true;
}

// The one rule for every address used here: load applies it to the request, to each redirect and
// to the address of the response head, and convert to the links in a reply.
bool KLIPYReactionProvider::allowed(const QUrl& url)
{
    if (!url.isValid() || url.scheme() != QStringLiteral("https"))
        return false;
    if (!url.userName().isEmpty() || !url.password().isEmpty() || url.authority().contains(u'@'))
        return false;
    // QUrl gives -1 when no port is written; the default port written out is accepted too.
    if (url.port() != -1 && url.port() != 443)
        return false;
    const QString host = url.host().toLower();
    return !host.isEmpty() && allowedHosts().contains(host);
}

ReactionResult<QUrl> KLIPYReactionProvider::requestURL(
    const QString& endpoint, const QString& query, int page) const
{
    if (m_apiKey.isEmpty())
        return ReactionError::missingAPIKey();
    if (endpoint != QStringLiteral("search") && endpoint != QStringLiteral("trending"))
        return ReactionError::invalidResponse();
    // The key becomes a segment of the path below, so it must not contain a separator.
    if (!passesCharacterTest(m_apiKey))
        return ReactionError::invalidResponse();

    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setHost(apiHost());
    url.setPath(QStringLiteral("/api/v1/%1/gifs/%2").arg(m_apiKey, endpoint));
    // Pages count from 1, so 0 or a negative page asks for the first. The values are encoded one
    // by one, since encoding the joined query would also encode its separators.
    QStringList items {
        QStringLiteral("page=") + QString::number(std::max(page, 1)),
        QStringLiteral("per_page=") + QString::number(perPage),
        QStringLiteral("customer_id=") + queryValue(m_customerID),
        QStringLiteral("locale=") + queryValue(m_locale),
        QStringLiteral("format_filter=gif"),
    };
    // The query is shortened before it is encoded, so the cut can never fall inside a percent
    // escape.
    if (endpoint == QStringLiteral("search"))
        items.append(QStringLiteral("q=") + queryValue(leadingCharacters(query, maximumQueryLength)));
    url.setQuery(items.join(u'&'), QUrl::StrictMode);
    if (!url.isValid())
        return ReactionError::invalidResponse();
    return url;
}

ReactionResult<QUrl> KLIPYReactionProvider::scopedURL(const QString& action, const QString& component) const
{
    // Borrowed for its checks of the key and for its scheme and host; the path and query of this
    // address are replaced below.
    auto base = requestURL(QStringLiteral("trending"), QString(), 1);
    if (!base.ok())
        return base.failure();
    // An empty component would leave the path ending in a slash, and the character test alone lets
    // empty text through.
    if (component.isEmpty() || !passesCharacterTest(component))
        return ReactionError::invalidResponse();
    QUrl url = base.value();
    // A null string removes the query altogether, leaving no trailing question mark.
    url.setQuery(QString());
    url.setPath(QStringLiteral("/api/v1/%1/gifs/%2/%3").arg(m_apiKey, action, component));
    if (!url.isValid())
        return ReactionError::invalidResponse();
    return url;
}

ReactionResult<ReactionGIFPage> KLIPYReactionProvider::decode(const QByteArray& reply)
{
    bool result = false;
    qint64 currentPage = 0;
    bool hasNext = false;
    QList<Item> items;
    try {
        // The whole envelope and every item are decoded before "result" is judged, so a reply
        // saying false but lacking "data" is reported as a decoding failure, not as an invalid
        // response.
        const QJsonObject envelope = parseObject(reply);
        result = *required<bool>(envelope, "result", ReactionJson::boolean);
        const QJsonObject page = *required<QJsonObject>(envelope, "data", ReactionJson::object);
        const QJsonArray data = *required<QJsonArray>(page, "data", ReactionJson::array);
        currentPage = *required<qint64>(page, "current_page", ReactionJson::integer);
        hasNext = *required<bool>(page, "has_next", ReactionJson::boolean);
        for (const QJsonValue& value : data)
            items.append(decodeItem(value));
    } catch (const DecodeError& error) {
        return ReactionFailure::decoding(error.text);
    }

    if (!result)
        return ReactionError::invalidResponse();
    ReactionGIFPage page;
    page.page = currentPage;
    page.hasNext = hasNext;
    // One advertisement spoils the page: we cannot show ads, and leaving gaps would misplace the
    // service's own layout of the page.
    for (const Item& item : items) {
        // Must come before the conversion, which would silently skip an "ad" item for its type. An
        // item that carries "content" counts as an advertisement whatever its type says.
        if (item.type == QStringLiteral("ad") || item.content)
            return ReactionError::unsupportedAdvertisement();
    }
    for (const Item& item : items) {
        if (auto gif = convert(item))
            page.items.append(*gif);
    }
    return page;
}

ReactionTask KLIPYReactionProvider::search(const QString& query, int page, PageCallback done)
{
    // A query of white space alone shows the trending page instead of searching for nothing.
    const QString trimmed = query.trimmed();
    if (trimmed.isEmpty())
        return fetch(QStringLiteral("trending"), QString(), page, std::move(done));
    return fetch(QStringLiteral("search"), trimmed, page, std::move(done));
}

ReactionTask KLIPYReactionProvider::trending(int page, PageCallback done)
{
    return fetch(QStringLiteral("trending"), QString(), page, std::move(done));
}

ReactionTask KLIPYReactionProvider::recent(int page, PageCallback done)
{
    // The customer ID is part of the path here, so it must pass the character test; an empty or
    // unsuitable one fails without a request.
    auto scoped = scopedURL(QStringLiteral("recent"), m_customerID);
    if (!scoped.ok())
        return failLater<ReactionGIFPage>(scoped.failure(), std::move(done));
    QUrl url = scoped.value();
    url.setQuery(QStringLiteral("page=%1&per_page=%2").arg(std::max(page, 1)).arg(perPage), QUrl::StrictMode);
    if (!url.isValid())
        return failLater<ReactionGIFPage>(
            ReactionFailure::reaction(ReactionError::invalidResponse()), std::move(done));
    return fetchPage(url, std::move(done));
}

ReactionTask KLIPYReactionProvider::fetch(
    const QString& endpoint, const QString& query, int page, PageCallback done)
{
    auto url = requestURL(endpoint, query, page);
    if (!url.ok())
        return failLater<ReactionGIFPage>(url.failure(), std::move(done));
    return fetchPage(url.value(), std::move(done));
}

ReactionTask KLIPYReactionProvider::fetchPage(const QUrl& url, PageCallback done)
{
    Platform::HttpRequest request;
    request.url = url;
    // The callback captures no provider, and decode needs none, so a finished page can still be
    // delivered after the client is gone.
    return load(request, listReplyLimit, [done = std::move(done)](ReactionResult<QByteArray> reply) {
        if (!reply.ok()) {
            done(reply.failure());
            return;
        }
        done(decode(reply.value()));
    });
}

ReactionTask KLIPYReactionProvider::recordShare(const ReactionGIF& gif, DoneCallback done)
{
    // A slug from another provider means nothing to this service, so it is refused before a
    // request is made.
    if (gif.provider != QStringLiteral("KLIPY"))
        return failLater<std::monostate>(
            ReactionFailure::reaction(ReactionError::invalidResponse()), std::move(done));
    auto url = scopedURL(QStringLiteral("share"), gif.slug);
    if (!url.ok())
        return failLater<std::monostate>(url.failure(), std::move(done));

    Platform::HttpRequest request;
    request.url = url.value();
    request.method = "POST";
    request.headers.append(std::pair<QByteArray, QByteArray>("Content-Type", "application/json"));
    request.body = QJsonDocument(QJsonObject { { QStringLiteral("customer_id"), m_customerID } })
                       .toJson(QJsonDocument::Compact);
    // A report is never sent on to another address: a redirect answers as a failed status.
    request.followRedirects = false;
    return load(request, shareReplyLimit, [done = std::move(done)](ReactionResult<QByteArray> reply) {
        if (!reply.ok()) {
            done(reply.failure());
            return;
        }
        try {
            const QJsonObject acknowledgement = parseObject(reply.value());
            // A 2xx status is not enough: the share counts as recorded only when the reply itself
            // says true.
            if (!*required<bool>(acknowledgement, "result", ReactionJson::boolean)) {
                done(ReactionError::invalidResponse());
                return;
            }
        } catch (const DecodeError& error) {
            done(ReactionFailure::decoding(error.text));
            return;
        }
        done(std::monostate {});
    });
}

ReactionTask KLIPYReactionProvider::downloadGIF(const ReactionGIF& gif, DataCallback done)
{
    return download(gif.gifURL, gifLimit, std::move(done));
}

ReactionTask KLIPYReactionProvider::downloadPreview(const ReactionGIF& gif, DataCallback done)
{
    return download(gif.previewURL, previewLimit, std::move(done));
}

ReactionTask KLIPYReactionProvider::download(const QUrl& url, qint64 limit, DataCallback done)
{
    Platform::HttpRequest request;
    request.url = url;
    return load(request, limit, [done = std::move(done)](ReactionResult<QByteArray> reply) {
        // Failures pass through as they are. Only a successful body is tested, so an error page
        // sent with status 200 is not handed on as a picture.
        if (reply.ok() && !startsAsGIF(reply.value())) {
            done(ReactionError::invalidResponse());
            return;
        }
        done(std::move(reply));
    });
}

template <typename T>
ReactionTask KLIPYReactionProvider::failLater(
    ReactionFailure failure, std::function<void(ReactionResult<T>)> done)
{
    // Answers never arrive inside the call that asked, so callers see one order of events; they
    // arrive even when the client is gone by then.
    Platform::postToMain([failure = std::move(failure), done = std::move(done)] { done(failure); });
    // The empty task has no cancel action, since no request was started.
    return ReactionTask();
}

ReactionTask KLIPYReactionProvider::load(Platform::HttpRequest request, qint64 limit, DataCallback done)
{
    // The download addresses come from the ReactionGIF the caller passes in, so they are tested
    // again here, whatever decode let through.
    if (!request.url.isValid() || !allowed(request.url)) {
        qCWarning(lcKlipy) << "refused a request to an address outside the service";
        return failLater<QByteArray>(ReactionFailure::reaction(ReactionError::unsafeURL()), std::move(done));
    }
    request.idleTimeout = requestTimeout;
    request.totalTimeout = transferTimeout;

    // Ids only count up and are not reused, so a task kept after its request has ended finds no
    // entry and cancels nothing.
    const quint64 id = m_nextLoad++;
    auto entry = std::make_unique<Load>();
    entry->limit = limit;
    entry->done = std::move(done);
    // The map owns the Load through a unique_ptr, so this pointer stays good when other entries
    // come and go.
    Load* state = entry.get();
    // Registered before the transport starts, because complete answers only for an id it finds
    // here.
    m_loads.emplace(id, std::move(entry));

    QPointer<KLIPYReactionProvider> self(this);
    Platform::HttpHandlers handlers;
    handlers.allowRedirect = [](const QUrl& next) { return allowed(next); };
    handlers.onHead = [self, id, state](const Platform::HttpResponseHead& head) {
        if (!self)
            return false;
        // Tests the address the response reports, in addition to the redirect handler's test of
        // each step.
        if (!allowed(head.url)) {
            self->complete(id, ReactionError::unsafeURL());
            return false;
        }
        if (head.status < 200 || head.status > 299) {
            self->complete(id, ReactionError::httpStatus(head.status));
            return false;
        }
        // An honest server's oversized file is refused by its declared length, before any of the
        // body is kept.
        if (head.contentLength && *head.contentLength > state->limit) {
            self->complete(id, ReactionError::tooLarge());
            return false;
        }
        // Makes room once for the declared length. An unknown length reserves nothing, and the
        // clamp keeps a negative or excessive value out of reserve.
        state->buffer.reserve(std::clamp<qint64>(head.contentLength.value_or(0), 0, state->limit));
        return true;
    };
    handlers.onData = [self, id, state](const QByteArray& chunk) {
        if (!self)
            return false;
        // The limit holds whatever length the server declared.
        if (state->buffer.size() + chunk.size() > state->limit) {
            self->complete(id, ReactionError::tooLarge());
            return false;
        }
        state->buffer.append(chunk);
        return true;
    };
    handlers.onFinished = [self, id, state](const std::optional<Platform::HttpError>& error) {
        if (!self)
            return;
        // An empty body also ends here as a success; refusing it is left to the callback, where
        // JSON parsing or the GIF signature test fails.
        if (!error) {
            self->complete(id, std::move(state->buffer));
            return;
        }
        switch (error->kind) {
        // Both cases mean the request was led away from what is allowed, so they get the same
        // answer as a forbidden address.
        case Platform::HttpError::Kind::redirectRefused:
        case Platform::HttpError::Kind::notHttp:
            self->complete(id, ReactionError::unsafeURL());
            return;
        case Platform::HttpError::Kind::transport:
            self->complete(id, ReactionFailure::transport(error->text));
            return;
        }
    };
    state->call = m_transport.start(request, std::move(handlers));
    // The task holds only a guarded pointer and the id, so it may outlive both the client and the
    // request.
    return ReactionTask([self, id] {
        if (self)
            self->cancelLoad(id);
    });
}

// Ends a request with its one answer. A second call for the same id, such as a finish after
// tooLarge or a late cancel, finds no entry and returns.
void KLIPYReactionProvider::complete(quint64 id, ReactionResult<QByteArray> result)
{
    const auto found = m_loads.find(id);
    if (found == m_loads.end())
        return;
    // Shared ownership lets the lambda below be copied, which a captured unique_ptr would forbid.
    std::shared_ptr<Load> load(std::move(found->second));
    m_loads.erase(found);
    // A cancellation is the caller's own wish and is not logged as a failure.
    if (!result.ok() && !result.failure().isCancelled())
        qCInfo(lcKlipy) << "request failed:" << result.failure().message();
    // We are inside the transport's own handler: the call is released only after it returns. The
    // answer does not depend on the client, which may be gone by then.
    Platform::postToMain([load, result = std::move(result)]() mutable {
        // The callback is taken out first so that the Load, with its HTTP call and buffer, can be
        // released before the caller's code runs.
        auto done = std::move(load->done);
        load.reset();
        done(std::move(result));
    });
}

void KLIPYReactionProvider::cancelLoad(quint64 id)
{
    const auto found = m_loads.find(id);
    if (found == m_loads.end())
        return;
    // The call must be reached while the entry is still in the map, because complete takes the
    // Load away and makes this iterator invalid.
    found->second->call->cancel();
    // Cancelling still answers, with a cancelled failure, so a caller waiting for the callback is
    // not left hanging.
    complete(id, ReactionFailure::cancelled());
}
