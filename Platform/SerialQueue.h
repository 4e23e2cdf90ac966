#pragma once

#include <QString>

#include <functional>
#include <memory>

class QThread;
class QObject;

namespace Platform {

// A named serial queue: one worker thread that runs posted jobs in order.
// Destroying the queue runs the jobs already posted, then joins the thread.
class SerialQueue {
public:
    explicit SerialQueue(const QString& name);
    ~SerialQueue();
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    const QString& name() const { return m_name; }
    void post(std::function<void()> job);
    // Posts the job and blocks until it has run. Never call it from the queue itself.
    void runAndWait(const std::function<void()>& job);
    // Blocks until every job posted before this call has run.
    void drain();
    bool isCurrentThread() const;
    QThread* thread() const { return m_thread.get(); }

private:
    QString m_name;
    std::unique_ptr<QThread> m_thread;
    std::unique_ptr<QObject> m_worker;
};

// The one queue on which this process asks other programs' accessibility interfaces. The
// accessibility library keeps state of its own and serves one thread at a time, so every part of
// the program (paste targets, the hold's checks, text placement) asks there. Made at the first
// call and kept while anyone holds it; thread-safe. Never let the last hold go on the queue itself.
std::shared_ptr<SerialQueue> accessibilityQueue();

} // namespace Platform
