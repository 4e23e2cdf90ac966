#pragma once

#include "Platform/Clock.h"
#include "Platform/HttpTransport.h"

#include <QObject>

class QNetworkAccessManager;

namespace Platform {

// HTTP over QNetworkAccessManager: no disk cache, a cookie jar that keeps nothing, every
// redirect hop put to the caller, a whole-exchange deadline on the given clock.
class NetworkHttpTransport final : public QObject, public HttpTransport {
    Q_OBJECT

public:
    explicit NetworkHttpTransport(Clock& clock, QObject* parent = nullptr);
    ~NetworkHttpTransport() override;

    std::unique_ptr<HttpCall> start(const HttpRequest& request, HttpHandlers handlers) override;

private:
    Clock& m_clock;
    QNetworkAccessManager* m_manager;
};

} // namespace Platform
