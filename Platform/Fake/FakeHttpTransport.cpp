/*
 * Answers HTTP requests from a scripted response, one stage for each turn of the event loop.
 * start() records the request, fixes the response and hands both to a call object that schedules
 * itself. That object goes through the redirects, then a scripted error or the head, then the body
 * chunks, and last the finish. m_done ends the sequence from whichever side it comes, and it also
 * keeps a finished call from being counted as cancelled.
 */
#include "Platform/Fake/FakeHttpTransport.h"

#include <QPointer>
#include <QTimer>

namespace Platform {

namespace {

class FakeHttpCall final : public QObject, public HttpCall {
public:
    FakeHttpCall(FakeHttpTransport& transport, const HttpRequest& request,
        FakeHttpTransport::Response response, HttpHandlers handlers)
        : m_transport(&transport)
        , m_request(request)
        , m_response(std::move(response))
        , m_handlers(std::move(handlers))
    {
        schedule();
    }
    ~FakeHttpCall() override { cancel(); }

    void cancel() override
    {
        if (m_done)
            return;
        // Destroying an unfinished call comes through here too and counts as one cancellation; a
        // second cancel() adds nothing.
        m_done = true;
        if (m_transport)
            ++m_transport->cancelledCount;
    }

private:
    void schedule()
    {
        QPointer<FakeHttpCall> self(this);
        QTimer::singleShot(0, this, [self] {
            // A cancelled call may still have a timer queued, so m_done is checked again when it
            // fires.
            if (self && !self->m_done)
                self->step();
        });
    }

    void end(const std::optional<HttpError>& error)
    {
        m_done = true;
        // The handler may destroy this call, so it runs from a local copy, and m_done is already
        // set so that the destructor does not count a cancellation.
        auto onFinished = m_handlers.onFinished;
        if (onFinished)
            onFinished(error);
    }

    void step()
    {
        if (m_redirectIndex < m_response.redirects.size()) {
            const QUrl next = m_response.redirects.at(m_redirectIndex++);
            // With followRedirects off or no allowRedirect handler, the hop is refused without
            // asking.
            if (!m_handlers.allowRedirect || !m_request.followRedirects || !m_handlers.allowRedirect(next)) {
                end(HttpError {
                    HttpError::Kind::redirectRefused, QStringLiteral("A redirect was refused.") });
                return;
            }
            schedule();
            return;
        }
        if (m_response.error) {
            end(m_response.error);
            return;
        }
        if (!m_headSent) {
            m_headSent = true;
            HttpResponseHead head;
            head.status = m_response.status;
            head.url = m_response.redirects.isEmpty() ? m_request.url : m_response.redirects.last();
            head.contentLength = m_response.contentLength;
            // A handler that returns false stops the call silently: onFinished is not called and
            // cancelledCount stays as it is.
            if (m_handlers.onHead && !m_handlers.onHead(head)) {
                m_done = true;
                return;
            }
            schedule();
            return;
        }
        if (m_offset < m_response.body.size()) {
            // A body of 10000 bytes with chunkSize 4096 arrives as 4096, 4096 and 1808, and the
            // finish follows in a turn of its own. chunkSize must not be 0, or m_offset would
            // never advance.
            const QByteArray chunk = m_response.body.mid(m_offset, m_response.chunkSize);
            m_offset += chunk.size();
            if (m_handlers.onData && !m_handlers.onData(chunk)) {
                m_done = true;
                return;
            }
            schedule();
            return;
        }
        end(std::nullopt);
    }

    QPointer<FakeHttpTransport> m_transport;
    HttpRequest m_request;
    FakeHttpTransport::Response m_response;
    HttpHandlers m_handlers;
    qsizetype m_redirectIndex = 0;
    qsizetype m_offset = 0;
    bool m_headSent = false;
    bool m_done = false;
};

} // namespace

FakeHttpTransport::FakeHttpTransport(QObject* parent)
    : QObject(parent)
{
}

std::unique_ptr<HttpCall> FakeHttpTransport::start(const HttpRequest& request, HttpHandlers handlers)
{
    requests.append(request);
    Response response;
    if (respond)
        response = respond(request);
    else
        response.status = 404;
    // The constructor only schedules the first step, so the caller holds the call before its
    // handlers run.
    return std::make_unique<FakeHttpCall>(*this, request, std::move(response), std::move(handlers));
}

} // namespace Platform
