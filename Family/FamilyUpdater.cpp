#include "Family/FamilyUpdater.h"

#include <QCoreApplication>

FamilyUpdater::FamilyUpdater(
    std::function<bool()> isBusy, Platform::Updater& framework, Platform::Clock& clock, QObject* parent)
    : QObject(parent)
    , isBusy(std::move(isBusy))
    , m_framework(framework)
    , m_clock(clock)
{
}

FamilyUpdater::~FamilyUpdater()
{
    if (m_delegateSet)
        m_framework.setDelegate(nullptr);
    m_poll.reset();
    // A relaunch that was waiting for the program to finish still happens once, after the
    // wrapper is gone.
    for (std::function<void()>& relaunch : m_postponed)
        if (QCoreApplication* app = QCoreApplication::instance())
            QMetaObject::invokeMethod(app, std::move(relaunch), Qt::QueuedConnection);
}

Platform::Updater& FamilyUpdater::controller()
{
    if (!m_delegateSet) {
        m_framework.setDelegate(this);
        m_delegateSet = true;
    }
    return m_framework;
}

void FamilyUpdater::followFeed(Platform::Notifier* notifier, Platform::Duration interval)
{
    m_interval = interval;
    if (notifier)
        connect(notifier, &Platform::Notifier::familyChanged, this, &FamilyUpdater::feedMayHaveChanged);
    feedMayHaveChanged();
}

void FamilyUpdater::feedMayHaveChanged()
{
    const bool hasFeed = m_framework.hasFeed();
    for (const QPointer<QAction>& item : std::as_const(updateMenuItems))
        if (item)
            item->setVisible(hasFeed);
    // No schedule runs while no feed was ever set: a program without one stays asleep. A feed
    // cleared later only makes the scheduled turns pass (the updater looks at each turn).
    if (hasFeed && !m_started) {
        m_started = true;
        controller().setAutomaticCheckInterval(m_interval);
        controller().start();
    }
}

QString FamilyUpdater::checkTitle()
{
    return QStringLiteral("Check for Updates\u2026");
}

QString FamilyUpdater::offerTitle()
{
    return QStringLiteral("Update available\u2026");
}

std::optional<Platform::UpdateRefusal> FamilyUpdater::mayPerformUpdateCheck()
{
    if (isBusy && isBusy())
        return Platform::UpdateRefusal { QString::fromLatin1(kErrorDomain), kBusyCode,
            QStringLiteral("Finish your current action, then check for updates.") };
    return std::nullopt;
}

void FamilyUpdater::willShowUpdate(const Platform::UpdateOffer&)
{
    retitle(offerTitle());
}

void FamilyUpdater::willFinishUpdateSession()
{
    retitle(checkTitle());
}

void FamilyUpdater::retitle(const QString& title)
{
    // Later, on the main thread, and only while the wrapper exists: the notice may come from
    // inside the updater's own work.
    QMetaObject::invokeMethod(
        this,
        [this, title] {
            for (const QPointer<QAction>& item : std::as_const(updateMenuItems))
                if (item)
                    item->setText(title);
        },
        Qt::QueuedConnection);
}

bool FamilyUpdater::shouldPostponeRelaunch(std::function<void()> relaunch)
{
    if (!isBusy || !isBusy())
        return false;
    m_postponed.push_back(std::move(relaunch));
    if (!m_poll)
        m_poll = m_clock.repeating(kBusyPollInterval, [this] { pollPostponed(); });
    return true;
}

void FamilyUpdater::pollPostponed()
{
    if (isBusy && isBusy())
        return;
    m_poll.reset();
    std::vector<std::function<void()>> due;
    due.swap(m_postponed);
    for (std::function<void()>& relaunch : due)
        relaunch();
}
