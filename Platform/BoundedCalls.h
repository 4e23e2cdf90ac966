#pragma once

#include <QObject>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>

namespace Platform {

// Calls that can hang for good, such as asking a network mount whose server has gone about a
// path. Each call runs on a thread of its own; one that has not returned within the limit is left
// to finish alone and counts as overdue. At most `kMostStuck` calls hang at once; past that a call
// is refused without running, until one of them comes back. A call keeps what it needs alive
// itself (it may outlive its caller and this object) and hands its result back through shared
// state.
class BoundedCalls {
public:
    static constexpr int kMostStuck = 4;
    enum class Outcome { returned, overdue, refused };

    // `what` names the calls in the log ("A look at a clip's files").
    BoundedCalls(std::chrono::milliseconds limit, QString what);
    ~BoundedCalls();
    BoundedCalls(const BoundedCalls&) = delete;
    BoundedCalls& operator=(const BoundedCalls&) = delete;

    std::chrono::milliseconds limit() const;
    // Any thread: runs `call` and waits for it up to the limit.
    Outcome wait(std::function<void()> call) const;
    // Main thread: runs `call` and says how it went, later and exactly once, on the main thread,
    // unless `context` is gone by then.
    void ask(std::function<void()> call, QObject* context, std::function<void(Outcome)> settled);
    // Calls that passed the limit and have not come back yet.
    int stuck() const;

private:
    struct Shared;
    struct Progress;
    // Starts `call` on a thread of its own; `back` runs on that thread once it has returned in
    // time. False when too many calls hang or no thread could be made.
    static bool start(const std::shared_ptr<Shared>& shared, const std::shared_ptr<Progress>& progress,
        std::function<void()> call, std::function<void()> back);

    std::shared_ptr<Shared> m_shared;
    // Lives on the main thread once a call is asked there; the calls' threads post through it.
    std::shared_ptr<QObject> m_receiver;
};

} // namespace Platform
