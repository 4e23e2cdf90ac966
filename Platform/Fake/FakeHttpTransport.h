#pragma once

#include "Platform/HttpTransport.h"

#include <QObject>
#include <functional>

namespace Platform {

// A scriptable HTTP transport: records every request and answers it with what `respond` says,
// later, through the event loop, the body in chunks (so a test can cancel between them).
class FakeHttpTransport final : public QObject, public HttpTransport {
    Q_OBJECT

public:
    struct Response {
        int status = 200;
        // Each hop is put to `allowRedirect` before the response arrives; the last one is the
        // response's address.
        QList<QUrl> redirects;
        std::optional<qint64> contentLength;
        QByteArray body;
        int chunkSize = 4096;
        // Set to fail the exchange instead of answering.
        std::optional<HttpError> error;
    };

    explicit FakeHttpTransport(QObject* parent = nullptr);

    std::unique_ptr<HttpCall> start(const HttpRequest& request, HttpHandlers handlers) override;

    // Answers each request; by default a 404 without body.
    std::function<Response(const HttpRequest&)> respond;
    QList<HttpRequest> requests;
    int cancelledCount = 0;
};

} // namespace Platform
