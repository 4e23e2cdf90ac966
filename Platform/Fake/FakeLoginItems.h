#pragma once

#include "Platform/LoginItems.h"

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace Platform {

// A login item whose status and failures a test sets. It records how often each call came and
// whether any came on the main thread, where they must never run.
class FakeLoginItems final : public LoginItems {
public:
    Status status() override;
    std::optional<QString> registerItem() override;
    std::optional<QString> unregisterItem() override;

    void setStatus(Status status);
    // The next register or unregister calls fail with this text (until cleared with nothing).
    void setFailure(std::optional<QString> text);
    // Calls block until release() while held, so a test can look at an operation in flight.
    void hold();
    void release();

    int statusCalls() const { return m_statusCalls; }
    int registerCalls() const { return m_registerCalls; }
    int unregisterCalls() const { return m_unregisterCalls; }
    bool calledOnMainThread() const { return m_calledOnMainThread; }

private:
    void enter();

    mutable std::mutex m_mutex;
    std::condition_variable m_released;
    bool m_held = false;
    Status m_status = Status::notRegistered;
    std::optional<QString> m_failure;
    std::atomic<int> m_statusCalls { 0 };
    std::atomic<int> m_registerCalls { 0 };
    std::atomic<int> m_unregisterCalls { 0 };
    std::atomic<bool> m_calledOnMainThread { false };
};

} // namespace Platform
