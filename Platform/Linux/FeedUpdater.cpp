/*
 * Checks a configured feed for a newer version and tells the user or the delegate about it. Timed
 * checks and the user's own requests both go through check(), which gathers the response in
 * members, and finished(), which judges it once and picks a message, a quiet offer or silence. At
 * most one call runs at a time, held in m_call, and m_userWaiting says whether somebody expects to
 * see its outcome. Endings are posted to the event loop, so finished() does not run inside a
 * transport handler.
 */
#include "Platform/Linux/FeedUpdater.h"

#include "Platform/TypedSettings.h"

#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QPointer>
#include <QVersionNumber>

namespace Platform {

Q_LOGGING_CATEGORY(lcUpdater, "com.larkwen.tovren.platform.updater", QtInfoMsg)

FeedUpdater::FeedUpdater(TypedSettings& settings, HttpTransport& http, Clock& clock, QString programName,
    QString version, QObject* parent)
    : Updater(parent)
    , m_settings(settings)
    , m_http(http)
    , m_clock(clock)
    , m_programName(std::move(programName))
    , m_version(std::move(version))
{
}

FeedUpdater::~FeedUpdater() = default;

bool FeedUpdater::isAllowedAddress(const QUrl& address)
{
    // User info is refused, so a name or password cannot be part of the feed's address.
    if (!address.isValid() || address.host().isEmpty() || !address.userInfo().isEmpty())
        return false;
    const QString scheme = address.scheme().toLower();
    if (scheme == QStringLiteral("https"))
        return true;
    // Plain http only where nobody else can answer.
    if (scheme != QStringLiteral("http"))
        return false;
    const QString host = address.host();
    // QHostAddress reads numeric addresses and looks nothing up, so the name "localhost" needs its
    // own test. Any other host name gives a null address, which is not loopback.
    return host == QStringLiteral("localhost") || QHostAddress(host).isLoopback();
}

std::optional<QUrl> FeedUpdater::feedAddress() const
{
    // Read anew on each call, so a changed setting counts from the next check on.
    m_settings.sync();
    const QString text = m_settings.stringValue(QString::fromLatin1(kFeedKey)).value_or(QString()).trimmed();
    if (text.isEmpty())
        return std::nullopt;
    const QUrl address(text, QUrl::StrictMode);
    if (!isAllowedAddress(address))
        return std::nullopt;
    return address;
}

bool FeedUpdater::hasFeed() const
{
    return feedAddress().has_value();
}

std::optional<QString> FeedUpdater::versionIn(const QByteArray& document)
{
    // Input that is not a JSON object yields an empty object and so an empty version, which the
    // test below turns away. "beta" fails too, as it has no leading number, while "1.4.0-rc1"
    // passes.
    const QJsonDocument json = QJsonDocument::fromJson(document);
    const QString version = json.object().value(QStringLiteral("version")).toString().trimmed();
    if (version.isEmpty() || QVersionNumber::fromString(version).isNull())
        return std::nullopt;
    return version;
}

bool FeedUpdater::isNewer(const QString& offered, const QString& current)
{
    // Normalizing drops trailing zeros, so that "1.4.0" is not taken as newer than "1.4". Segments
    // compare as numbers: 1.10 is newer than 1.9. A suffix such as "-rc1" plays no part.
    const QVersionNumber offer = QVersionNumber::fromString(offered).normalized();
    if (offer.isNull())
        return false;
    return QVersionNumber::compare(offer, QVersionNumber::fromString(current).normalized()) > 0;
}

void FeedUpdater::start()
{
    m_schedule = m_clock.singleShot(kFirstCheckDelay, [this] { scheduledCheck(); });
}

void FeedUpdater::setAutomaticCheckInterval(Duration interval)
{
    // Less than a minute between checks would only load the feed's server.
    m_interval = std::max<Duration>(interval, std::chrono::minutes(1));
}

void FeedUpdater::scheduledCheck()
{
    // The next turn is set before any early return, or one skipped check would end the whole
    // series.
    m_schedule = m_clock.singleShot(m_interval, [this] { scheduledCheck(); });
    if (m_call || !hasFeed())
        return;
    // A busy program skips this turn; the next one comes with the interval.
    if (m_delegate && m_delegate->mayPerformUpdateCheck())
        return;
    check(false);
}

void FeedUpdater::checkForUpdates()
{
    // An offer found earlier is shown without a new fetch and without asking the delegate. It is
    // cleared first, so the next request really checks.
    if (m_quietOffer) {
        const UpdateOffer offer = *m_quietOffer;
        m_quietOffer.reset();
        showOffer(offer);
        return;
    }
    if (m_sessionOpen)
        return;
    // A value returned here is a refusal, with the text to show; an empty result means go ahead.
    if (m_delegate)
        if (std::optional<UpdateRefusal> refusal = m_delegate->mayPerformUpdateCheck()) {
            show(QStringLiteral("Check for Updates"), refusal->message);
            return;
        }
    if (m_call) {
        // The check under way answers this request too.
        m_userWaiting = true;
        return;
    }
    if (!hasFeed()) {
        show(QStringLiteral("Check for Updates"),
            QStringLiteral("No update feed is set for %1.").arg(m_programName));
        return;
    }
    check(true);
}

void FeedUpdater::check(bool userInitiated)
{
    const std::optional<QUrl> address = feedAddress();
    if (!address)
        return;
    // The state of the previous exchange is cleared before the new one starts. Callers make sure
    // that no call is running, as its handlers write to the same members.
    m_userWaiting = userInitiated;
    m_body.clear();
    m_status = 0;
    m_tooLarge = false;
    HttpRequest request;
    request.url = *address;
    request.headers.append({ QByteArrayLiteral("Accept"), QByteArrayLiteral("application/json") });
    request.idleTimeout = std::chrono::seconds(15);
    request.totalTimeout = std::chrono::seconds(30);

    QPointer<FeedUpdater> self(this);
    // A handler that stops the exchange hears nothing more from it, so the ending is posted here.
    auto stop = [self](const QString& reason) {
        QMetaObject::invokeMethod(
            self.data(),
            [self, reason] {
                if (self)
                    self->finished(HttpError { HttpError::Kind::transport, reason });
            },
            Qt::QueuedConnection);
        return false;
    };
    const QString tooLarge = QStringLiteral("the feed is larger than an update feed can be");
    HttpHandlers handlers;
    handlers.allowRedirect = [](const QUrl& next) { return isAllowedAddress(next); };
    handlers.onHead = [this, stop, tooLarge](const HttpResponseHead& head) {
        m_status = head.status;
        // A declared length over the limit ends the exchange before any body is stored; exactly
        // 65536 bytes is still accepted.
        if (head.contentLength && *head.contentLength > kMaxFeedBytes)
            return stop(tooLarge);
        return true;
    };
    handlers.onData = [this, stop, tooLarge](const QByteArray& chunk) {
        // The length may be missing or wrong, so the received bytes are counted too. With 65000
        // held, a chunk of 536 fits and one of 537 stops the exchange.
        if (m_body.size() + chunk.size() > kMaxFeedBytes)
            return stop(tooLarge);
        m_body.append(chunk);
        return true;
    };
    handlers.onFinished = [self](const std::optional<HttpError>& error) {
        // The call is let go of after its own handler has returned.
        QMetaObject::invokeMethod(
            self.data(),
            [self, error] {
                if (self)
                    self->finished(error);
            },
            Qt::QueuedConnection);
    };
    m_call = m_http.start(request, std::move(handlers));
}

void FeedUpdater::finished(const std::optional<HttpError>& error)
{
    // Once an ending has been handled, a further one finds no call and is ignored.
    if (!m_call)
        return;
    // Released before anything is shown, so that a check requested from a message or the delegate
    // can start a new call.
    m_call.reset();
    const bool userWaiting = std::exchange(m_userWaiting, false);
    QString failure;
    std::optional<QString> offered;
    // The status is looked at only when the transport reported no error, and the body only with
    // status 200. The last condition also fills `offered`, so it holds a version whenever
    // `failure` stays empty.
    if (error)
        failure = error->text;
    else if (m_status != 200)
        failure = QStringLiteral("the feed answered with status %1").arg(m_status);
    else if (!(offered = versionIn(m_body)))
        failure = QStringLiteral("the feed does not name a version");
    m_body.clear();

    if (!failure.isEmpty()) {
        qCInfo(lcUpdater).noquote() << "The update check failed:" << failure;
        if (userWaiting)
            show(QStringLiteral("Check for Updates"),
                QStringLiteral("The update check failed: %1.").arg(failure));
        return;
    }
    if (!isNewer(*offered, m_version)) {
        qCDebug(lcUpdater).noquote() << "No newer version than" << m_version;
        if (userWaiting)
            show(QStringLiteral("Check for Updates"),
                QStringLiteral("%1 %2 is the newest version.").arg(m_programName, m_version));
        return;
    }
    const UpdateOffer offer { *offered };
    // A user who asked while a scheduled check was running gets the message as well. Without a
    // delegate that supports quiet reminders, a scheduled find is shown at once.
    if (!userWaiting && m_delegate && m_delegate->supportsGentleScheduledUpdateReminders()) {
        // A quiet reminder: the update item says so until the user opens it.
        m_quietOffer = offer;
        m_delegate->willShowUpdate(offer);
        return;
    }
    showOffer(offer);
}

void FeedUpdater::showOffer(const UpdateOffer& offer)
{
    if (m_delegate)
        m_delegate->willShowUpdate(offer);
    // Stays set until the message is dismissed, and meanwhile checkForUpdates() opens no second
    // one.
    m_sessionOpen = true;
    QPointer<FeedUpdater> self(this);
    show(QStringLiteral("Update available"),
        QStringLiteral("%1 %2 is available; you have %3. Install it with your system's package manager.")
            .arg(m_programName, offer.version, m_version),
        [self] {
            // The message can outlive the updater.
            if (!self)
                return;
            self->m_sessionOpen = false;
            if (self->m_delegate)
                self->m_delegate->willFinishUpdateSession();
        });
}

void FeedUpdater::show(const QString& title, const QString& text, std::function<void()> closed)
{
    // `closed` may be empty, so a presenter must test it before calling. It must also run it on
    // dismissal, or the update session never ends.
    if (presentMessage) {
        presentMessage(title, text, std::move(closed));
        return;
    }
    auto* box = new QMessageBox(QMessageBox::Information, title, text, QMessageBox::Ok);
    box->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(box, &QMessageBox::finished, box, [closed = std::move(closed)] {
        if (closed)
            closed();
    });
    box->show();
    box->raise();
    box->activateWindow();
}

} // namespace Platform
