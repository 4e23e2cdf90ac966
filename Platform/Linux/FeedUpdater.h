#pragma once

#include "Platform/Clock.h"
#include "Platform/HttpTransport.h"
#include "Platform/Updater.h"

#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace Platform {

class TypedSettings;

// Updates as a Linux program gets them: from the system's package manager. This updater only
// looks: it reads an update feed address from the program's settings ("updateFeedAddress", none
// by default), fetches the small JSON document there ({"version": "1.4.0"}), compares that
// version with the program's own and tells the user what it found. It never downloads or runs
// code, so it never relaunches the program.
//
// The address must be https (http only to this computer, for a local mirror); redirects must stay
// so. A scheduled check that finds an update only tells the delegate (a quiet reminder through
// the update item's title); a check the user asked for shows its outcome in a message. Main
// thread.
class FeedUpdater final : public Updater {
    Q_OBJECT
public:
    static constexpr const char* kFeedKey = "updateFeedAddress";
    // The feed is a few bytes; anything much larger is not one.
    static constexpr qint64 kMaxFeedBytes = 64 * 1024;
    // The first scheduled check waits until the program has settled after its start.
    static constexpr Duration kFirstCheckDelay = std::chrono::seconds(30);

    // Shows a message to the user; `closed` runs when the user dismisses it.
    using MessagePresenter
        = std::function<void(const QString& title, const QString& text, std::function<void()> closed)>;

    // `programName` and `version`: how the program calls itself and which version it is.
    FeedUpdater(TypedSettings& settings, HttpTransport& http, Clock& clock, QString programName,
        QString version, QObject* parent = nullptr);
    ~FeedUpdater() override;

    // Replaces the default message window (a non-modal message box).
    MessagePresenter presentMessage;

    bool hasFeed() const override;
    void setDelegate(UpdaterDelegate* delegate) override { m_delegate = delegate; }
    void start() override;
    void setAutomaticCheckInterval(Duration interval) override;
    void checkForUpdates() override;

    // The feed's address when it is one this updater may fetch.
    std::optional<QUrl> feedAddress() const;
    // A version the feed names, when it is newer than `current`.
    static bool isNewer(const QString& offered, const QString& current);
    // The version in a feed document, or nothing when the document is not a feed.
    static std::optional<QString> versionIn(const QByteArray& document);
    static bool isAllowedAddress(const QUrl& address);

private:
    void scheduledCheck();
    void check(bool userInitiated);
    void finished(const std::optional<HttpError>& error);
    void showOffer(const UpdateOffer& offer);
    void show(const QString& title, const QString& text, std::function<void()> closed = {});

    TypedSettings& m_settings;
    HttpTransport& m_http;
    Clock& m_clock;
    QString m_programName;
    QString m_version;
    UpdaterDelegate* m_delegate = nullptr;
    Duration m_interval = std::chrono::hours(24);
    std::unique_ptr<Timer> m_schedule;
    std::unique_ptr<HttpCall> m_call;
    QByteArray m_body;
    int m_status = 0;
    bool m_userWaiting = false;
    bool m_tooLarge = false;
    // An update found by a scheduled check and not yet shown.
    std::optional<UpdateOffer> m_quietOffer;
    bool m_sessionOpen = false;
};

} // namespace Platform
