#pragma once

#include <QObject>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>

class QDBusServiceWatcher;

namespace Platform {

// Whether the desktop's accessibility bus is switched on, followed without waiting: the bus is
// asked once with a call whose answer comes back through the event loop, and again when its
// launcher comes back after leaving the session bus; between, its property change announcements
// tell. Only changes are passed on, after the first answer.
class AtSpiTrustWatch final : public QObject {
    Q_OBJECT
public:
    // `available`: whether AT-SPI could be set up at all; without it the trust is false.
    explicit AtSpiTrustWatch(bool available, QObject* parent = nullptr);
    ~AtSpiTrustWatch() override;

    void follow(std::function<void(bool)> onChange);

private slots:
    void propertiesChanged(
        const QString& interface, const QVariantMap& changed, const QStringList& invalidated);

private:
    void ask();
    void settle(bool trusted);

    bool m_available;
    std::function<void(bool)> m_onChange;
    std::optional<bool> m_trusted;
    // Answers of earlier questions that come back after a newer one was asked are dropped.
    quint64 m_question = 0;
    std::unique_ptr<QDBusServiceWatcher> m_launcher;
};

} // namespace Platform
