#pragma once

#include "Platform/Clock.h"

#include <QObject>
#include <QString>
#include <functional>
#include <optional>

namespace Platform {

// A newer version the update feed offers.
struct UpdateOffer {
    QString version;
};

// Why the program refuses an update check now; the text is shown to the user.
struct UpdateRefusal {
    QString domain;
    int code = 0;
    QString message;
};

// What the program answers its updater. Every question and notice comes on the main thread.
class UpdaterDelegate {
public:
    virtual ~UpdaterDelegate() = default;
    // Nothing lets the check run.
    virtual std::optional<UpdateRefusal> mayPerformUpdateCheck() = 0;
    // Whether an update found by a scheduled check may be offered quietly (through the update
    // item's title) instead of in a window of its own.
    virtual bool supportsGentleScheduledUpdateReminders() = 0;
    // An update is about to be offered to the user.
    virtual void willShowUpdate(const UpdateOffer& offer) = 0;
    // The offer is over (the user dismissed it or acted on it).
    virtual void willFinishUpdateSession() = 0;
    // An installed update wants the program restarted: true keeps `relaunch` for later, and the
    // program then runs it exactly once.
    virtual bool shouldPostponeRelaunch(std::function<void()> relaunch) = 0;
};

// The program's self-update service: it checks an update feed, compares the version there with
// its own, and tells the user what it found. An implementation may install and relaunch, or
// leave installing to the system's package manager. Main thread.
class Updater : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~Updater() override = default;

    // Whether there is a feed to check at all; without one the program offers no update item.
    virtual bool hasFeed() const = 0;
    // The delegate is not owned; it must outlive the updater or be replaced first.
    virtual void setDelegate(UpdaterDelegate* delegate) = 0;
    // Starts the scheduled checks.
    virtual void start() = 0;
    virtual void setAutomaticCheckInterval(Duration interval) = 0;
    // A check the user asked for: its outcome is always shown.
    virtual void checkForUpdates() = 0;
};

} // namespace Platform
