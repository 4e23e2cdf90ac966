#pragma once

#include "Platform/Clock.h"
#include "Platform/Notifier.h"
#include "Platform/Updater.h"

#include <QAction>
#include <QList>
#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <vector>

// Stands between a wheel program and its updater: it keeps the updater from checking or
// relaunching the program while the program is busy (in a wheel gesture, a recording, a paste,
// with a panel open: the program's own predicate says), and retitles the program's update menu
// items while an update is being offered. Main thread.
class FamilyUpdater final : public QObject, public Platform::UpdaterDelegate {
    Q_OBJECT
public:
    static constexpr const char* kErrorDomain = "TovrenFamily.Update";
    static constexpr int kBusyCode = 1;
    static constexpr Platform::Duration kBusyPollInterval = std::chrono::milliseconds(250);

    FamilyUpdater(std::function<bool()> isBusy, Platform::Updater& framework, Platform::Clock& clock,
        QObject* parent = nullptr);
    ~FamilyUpdater() override;

    std::function<bool()> isBusy;
    // The program's "Check for Updates…" items; the owner fills it after building its menus.
    QList<QPointer<QAction>> updateMenuItems;

    // The updater, with this wrapper as its delegate from the first access on.
    Platform::Updater& controller();

    // Shows the update items only while the updater has a feed, and starts its scheduled checks
    // (every `interval`) once a feed is first seen. The feed lives in the family's shared
    // settings, which another program may change: each change announcement reads it again.
    void followFeed(Platform::Notifier* notifier, Platform::Duration interval);

    std::optional<Platform::UpdateRefusal> mayPerformUpdateCheck() override;
    bool supportsGentleScheduledUpdateReminders() override { return true; }
    void willShowUpdate(const Platform::UpdateOffer& offer) override;
    void willFinishUpdateSession() override;
    bool shouldPostponeRelaunch(std::function<void()> relaunch) override;

    static QString checkTitle();
    static QString offerTitle();

private:
    void retitle(const QString& title);
    void feedMayHaveChanged();
    void pollPostponed();

    Platform::Updater& m_framework;
    Platform::Clock& m_clock;
    bool m_delegateSet = false;
    bool m_started = false;
    Platform::Duration m_interval {};
    std::vector<std::function<void()>> m_postponed;
    std::unique_ptr<Platform::Timer> m_poll;
};
