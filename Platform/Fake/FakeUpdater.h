#pragma once

#include "Platform/Updater.h"

#include <QStringList>

namespace Platform {

// An updater the test drives: it records what the program asked, and plays the framework's part
// (an offer, the end of a session, a check, an installed update that wants a relaunch).
class FakeUpdater final : public Updater {
    Q_OBJECT
public:
    bool feed = true;
    UpdaterDelegate* delegate = nullptr;
    QStringList calls;
    Duration interval {};
    // The refusals the delegate gave to checks, and how many checks went ahead.
    QList<UpdateRefusal> refusals;
    int checksRun = 0;
    int relaunches = 0;

    bool hasFeed() const override { return feed; }
    void setDelegate(UpdaterDelegate* d) override
    {
        delegate = d;
        calls.append(QStringLiteral("setDelegate"));
    }
    void start() override { calls.append(QStringLiteral("start")); }
    void setAutomaticCheckInterval(Duration d) override
    {
        interval = d;
        calls.append(QStringLiteral("setAutomaticCheckInterval"));
    }
    void checkForUpdates() override
    {
        calls.append(QStringLiteral("checkForUpdates"));
        check();
    }

    // The framework wants to check (scheduled or asked for).
    void check()
    {
        if (!delegate)
            return;
        if (std::optional<UpdateRefusal> refusal = delegate->mayPerformUpdateCheck())
            refusals.append(*refusal);
        else
            ++checksRun;
    }
    void offer(const QString& version)
    {
        if (delegate)
            delegate->willShowUpdate({ version });
    }
    void finishSession()
    {
        if (delegate)
            delegate->willFinishUpdateSession();
    }
    // An update was installed: relaunches at once unless the delegate postpones it. Answers
    // whether it was postponed.
    bool installed()
    {
        auto relaunch = [this] { ++relaunches; };
        if (delegate && delegate->shouldPostponeRelaunch(relaunch))
            return true;
        relaunch();
        return false;
    }
};

} // namespace Platform
