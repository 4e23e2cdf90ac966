/*
 * Runs each HTTP exchange as a call object of its own, over one network manager that the transport
 * shares among them. The call's constructor sends the request, and from then on the reply's
 * signals drive the caller's handlers: redirects first, then the head once, then the body in
 * chunks, then the end. A total deadline on the given clock runs beside them. Every ending passes
 * through `cancel`, which marks the call done and lets the reply go, so later signals find nothing
 * to do.
 */
#include "Platform/Linux/NetworkHttpTransport.h"

#include <QBuffer>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

namespace Platform {

namespace {

// Neither sends nor keeps cookies: the GIF service has no business following us around.
class NoCookieJar final : public QNetworkCookieJar {
public:
    using QNetworkCookieJar::QNetworkCookieJar;
    QList<QNetworkCookie> cookiesForUrl(const QUrl&) const override { return {}; }
    bool setCookiesFromUrl(const QList<QNetworkCookie>&, const QUrl&) override { return false; }
};

// The reply's own error strings quote the address, which may hold a key; these do not.
QString describe(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
        return QStringLiteral("The server refused the connection.");
    case QNetworkReply::RemoteHostClosedError:
        return QStringLiteral("The server closed the connection early.");
    case QNetworkReply::HostNotFoundError:
        return QStringLiteral("The server could not be found.");
    case QNetworkReply::TimeoutError:
    // The idle timeout aborts the reply inside Qt, which reports it as a cancelled operation. Our
    // own `cancel` disconnects first, so its abort is not described here.
    case QNetworkReply::OperationCanceledError:
        return QStringLiteral("The request timed out.");
    case QNetworkReply::SslHandshakeFailedError:
        return QStringLiteral("A secure connection could not be made.");
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::UnknownNetworkError:
        return QStringLiteral("The network is not available.");
    case QNetworkReply::TooManyRedirectsError:
        return QStringLiteral("The server redirected too often.");
    case QNetworkReply::InsecureRedirectError:
        return QStringLiteral("The server redirected to an insecure address.");
    case QNetworkReply::ProtocolUnknownError:
    case QNetworkReply::ProtocolInvalidOperationError:
    case QNetworkReply::ProtocolFailure:
        return QStringLiteral("The server did not answer in HTTP.");
    default:
        return QStringLiteral("The transfer failed (network error %1).").arg(int(error));
    }
}

// One exchange. It ends with a single onFinished, or with none when the caller cancels, destroys
// the call or refuses the head or a chunk.
class NetworkHttpCall final : public QObject, public HttpCall {
public:
    NetworkHttpCall(
        QNetworkAccessManager& manager, Clock& clock, const HttpRequest& request, HttpHandlers handlers)
        : m_handlers(std::move(handlers))
    {
        QNetworkRequest networkRequest(request.url);
        for (const auto& [name, value] : request.headers)
            networkRequest.setRawHeader(name, value);
        networkRequest.setAttribute(
            QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
        networkRequest.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
        networkRequest.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
        networkRequest.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
        // With the verified policy Qt holds each hop until `onRedirected` lets it go on. With the
        // manual one a 3xx answer is delivered like any other response, and its status reaches
        // onHead.
        networkRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
            request.followRedirects ? QNetworkRequest::UserVerifiedRedirectPolicy
                                    : QNetworkRequest::ManualRedirectPolicy);
        // This limits the silence between bytes, while the deadline below limits the whole
        // exchange: a slow but steady body passes this one and can still meet the other.
        networkRequest.setTransferTimeout(static_cast<int>(request.idleTimeout.count()));

        // Qt reads the body from the device while it sends, so the buffer belongs to the call and
        // must stay open until the reply is finished. An empty body is sent as no device at all.
        QBuffer* body = nullptr;
        if (!request.body.isEmpty()) {
            body = new QBuffer(this);
            body->setData(request.body);
            body->open(QIODevice::ReadOnly);
        }
        m_reply = manager.sendCustomRequest(networkRequest, request.method, body);
        m_reply->setParent(this);

        connect(m_reply, &QNetworkReply::redirected, this, &NetworkHttpCall::onRedirected);
        connect(m_reply, &QNetworkReply::readyRead, this, &NetworkHttpCall::onReadyRead);
        connect(m_reply, &QNetworkReply::finished, this, &NetworkHttpCall::onReplyFinished);

        // The guarded pointer turns null when the call is destroyed, so a deadline that fires
        // afterwards does nothing.
        QPointer<NetworkHttpCall> self(this);
        m_deadline = clock.singleShot(request.totalTimeout, [self] {
            if (self)
                self->fail({ HttpError::Kind::transport, QStringLiteral("The request timed out.") });
        });
    }

    ~NetworkHttpCall() override { cancel(); }

    void cancel() override
    {
        // The order matters: abort() emits finished at once, which would run `onReplyFinished` in
        // the middle of the cancel if the signals were still connected. The reply is deleted later
        // because this can run inside one of its own signals. A second call finds no reply and
        // changes nothing.
        m_done = true;
        m_deadline.reset();
        if (m_reply) {
            m_reply->disconnect(this);
            m_reply->abort();
            m_reply->deleteLater();
            m_reply = nullptr;
        }
    }

private:
    void onRedirected(const QUrl& next)
    {
        if (m_done)
            return;
        // Without an allowRedirect handler every hop is refused.
        if (m_handlers.allowRedirect && m_handlers.allowRedirect(next)) {
            emit m_reply->redirectAllowed();
            return;
        }
        fail({ HttpError::Kind::redirectRefused, QStringLiteral("A redirect was refused.") });
    }

    // The head is delivered with the first body bytes or at the end, once the reply is no
    // longer a redirect on its way.
    bool deliverHead()
    {
        if (m_headDelivered)
            return true;
        const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        // True with the head still undelivered: `onReadyRead` therefore checks m_headDelivered as
        // well, and leaves the bytes in the reply until a later signal.
        if (!status.isValid())
            return true; // not yet known; the end decides
        m_headDelivered = true;
        HttpResponseHead head;
        head.status = status.toInt();
        // After redirects this is the address that answered, not the one asked for.
        head.url = m_reply->url();
        const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid())
            head.contentLength = length.toLongLong();
        if (m_handlers.onHead && !m_handlers.onHead(head)) {
            stop();
            return false;
        }
        return true;
    }

    void onReadyRead()
    {
        if (m_done || !deliverHead() || !m_headDelivered)
            return;
        const QByteArray chunk = m_reply->readAll();
        if (!chunk.isEmpty() && m_handlers.onData && !m_handlers.onData(chunk))
            stop();
    }

    void onReplyFinished()
    {
        if (m_done)
            return;
        const QNetworkReply::NetworkError error = m_reply->error();
        const bool httpAnswered = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
        // No status means that no HTTP answer came. An end without an error counts as not HTTP
        // too; a refused connection, for one, is a transport failure.
        if (!httpAnswered) {
            if (error == QNetworkReply::NoError || error == QNetworkReply::ProtocolFailure)
                fail({ HttpError::Kind::notHttp, describe(QNetworkReply::ProtocolFailure) });
            else
                fail({ HttpError::Kind::transport, describe(error) });
            return;
        }
        // A response without a body brings its head only here, as no readyRead came before.
        if (!deliverHead())
            return;
        const QByteArray rest = m_reply->readAll();
        if (!rest.isEmpty() && m_handlers.onData && !m_handlers.onData(rest)) {
            stop();
            return;
        }
        // A status outside 2xx is the caller's to judge; only a broken transfer is ours.
        const bool statusError
            = (error >= QNetworkReply::ContentAccessDenied && error <= QNetworkReply::UnknownContentError)
            || (error >= QNetworkReply::InternalServerError && error <= QNetworkReply::UnknownServerError);
        // A 404 comes as ContentNotFoundError, inside the first range, so the call finishes
        // without an error and the caller has the status from onHead. A connection lost midway
        // comes as RemoteHostClosedError, outside both ranges, and is reported as a transport
        // error.
        const bool transferBroken = error != QNetworkReply::NoError && !statusError;
        finish(transferBroken ? std::optional(HttpError { HttpError::Kind::transport, describe(error) })
                              : std::nullopt);
    }

    // A handler that answered false ends the call here, and onFinished is not called.
    void stop() { cancel(); }

    void fail(HttpError error)
    {
        if (m_done)
            return;
        // The handler is copied out and called last, when the call is already done, so no member
        // is touched after it.
        auto onFinished = m_handlers.onFinished;
        cancel();
        if (onFinished)
            onFinished(error);
    }

    void finish(const std::optional<HttpError>& error)
    {
        auto onFinished = m_handlers.onFinished;
        cancel();
        if (onFinished)
            onFinished(error);
    }

    HttpHandlers m_handlers;
    QNetworkReply* m_reply = nullptr;
    std::unique_ptr<Timer> m_deadline;
    bool m_headDelivered = false;
    // Set by `cancel` and never cleared: a call is not used twice.
    bool m_done = false;
};

} // namespace

NetworkHttpTransport::NetworkHttpTransport(Clock& clock, QObject* parent)
    : QObject(parent)
    , m_clock(clock)
    , m_manager(new QNetworkAccessManager(this))
{
    m_manager->setCookieJar(new NoCookieJar(m_manager));
    m_manager->setCache(nullptr);
    // No host's demand for HTTPS is remembered from one call to the next.
    m_manager->setStrictTransportSecurityEnabled(false);
    // Only the default: each call sets its own policy on its request.
    m_manager->setRedirectPolicy(QNetworkRequest::UserVerifiedRedirectPolicy);
}

NetworkHttpTransport::~NetworkHttpTransport() = default;

std::unique_ptr<HttpCall> NetworkHttpTransport::start(const HttpRequest& request, HttpHandlers handlers)
{
    // The request is sent before this returns. The caller must keep the call, since destroying it
    // cancels the exchange.
    return std::make_unique<NetworkHttpCall>(*m_manager, m_clock, request, std::move(handlers));
}

} // namespace Platform
