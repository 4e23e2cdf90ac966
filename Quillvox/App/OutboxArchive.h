#pragma once

#include "Platform/Clock.h"

#include <QObject>
#include <QSet>
#include <QUuid>
#include <functional>
#include <memory>

class SettingsStore;

namespace Quillvox {

class AppModel;
class OutboxMotion;
class ThoughtStore;

// The outbox's archive. Finished thoughts stay in the outbox for the archive interval; then
// their cards fade for a moment and the thoughts are archived (they stay in History). Nothing is
// archived while the user handles the Thoughts panel, and a thought about to be placed
// automatically never leaves before that. A refused write is tried again at the next tick, and
// its message shows once for a run of refusals. Owned by the overlay coordinator; main thread.
class OutboxArchive : public QObject {
public:
    // The message shown once for a run of failed archive writes.
    static constexpr const char* kFailedMessage = "Cards couldn’t be archived. They’re still in History.";
    // The tick and the cards' fade, in seconds.
    static constexpr double kTick = 1;
    static constexpr double kFade = 0.25;

    struct Environment {
        ThoughtStore& store;
        SettingsStore& settings;
        AppModel& model;
        Platform::Clock& clock;
        // Names the cards that fade.
        OutboxMotion& motion;
        // Whether the user handles the Thoughts panel now: moving, resizing, pressing, scrolling
        // or reading in it.
        std::function<bool()> handled;
        std::function<bool()> reduceMotion;
    };

    explicit OutboxArchive(Environment environment);
    ~OutboxArchive() override;

    // What expired while the program was not running leaves the outbox at once, without a fade;
    // a write that fails now is tried again at the next tick.
    void archiveExpiredAtLaunch();
    // Starts the tick, on the beat of the seconds from now.
    void startTicking();
    // Archives what is due now, with a fade when `animated`. `tick`: called by the tick, the only
    // caller that retries a failed write.
    void reconcile(bool animated, bool tick = false);
    // No card fades out of a panel that is being moved.
    void cancelFade();
    // A fade of expired cards is running; they are archived when it ends.
    bool fading() const { return m_fade != nullptr; }

private:
    QSet<QUuid> candidates();
    void reconcileNow(bool animated, bool tick);
    void updateTick();
    void finishFade(const QSet<QUuid>& faded);
    void noteResult(bool failed, bool report);

    Environment m_env;
    // A single shot on the beat of the seconds since `m_epoch`, armed only while a card may
    // expire or a refused write waits to be tried again.
    std::unique_ptr<Platform::Timer> m_tick;
    Platform::MonotonicTime m_epoch {};
    std::unique_ptr<Platform::Timer> m_fade;
    // The archive writes keep failing since the message was shown.
    bool m_failing = false;
    // A write failed: the next fade waits for the next tick, however often the state changes.
    bool m_waitsForTick = false;
};

} // namespace Quillvox
