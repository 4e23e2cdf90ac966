/*
 * Simulates a login item whose calls can be blocked by a test. The status, register and unregister
 * calls pass through enter(), which waits while the item is held, and only then count themselves
 * and use the shared state under the mutex.
 */
#include "Platform/Fake/FakeLoginItems.h"

#include "Platform/MainThread.h"

namespace Platform {

void FakeLoginItems::enter()
{
    // Noted before waiting, so a main-thread call shows even while it is blocked; the call
    // counters move only after release.
    if (isMainThread())
        m_calledOnMainThread = true;
    std::unique_lock lock(m_mutex);
    m_released.wait(lock, [this] { return !m_held; });
}

LoginItems::Status FakeLoginItems::status()
{
    enter();
    ++m_statusCalls;
    std::lock_guard lock(m_mutex);
    return m_status;
}

std::optional<QString> FakeLoginItems::registerItem()
{
    enter();
    ++m_registerCalls;
    std::lock_guard lock(m_mutex);
    // A failure leaves m_status untouched and stays in force for later calls.
    if (m_failure)
        return m_failure;
    m_status = Status::enabled;
    return std::nullopt;
}

std::optional<QString> FakeLoginItems::unregisterItem()
{
    enter();
    ++m_unregisterCalls;
    std::lock_guard lock(m_mutex);
    if (m_failure)
        return m_failure;
    m_status = Status::notRegistered;
    return std::nullopt;
}

void FakeLoginItems::setStatus(Status status)
{
    std::lock_guard lock(m_mutex);
    m_status = status;
}

void FakeLoginItems::setFailure(std::optional<QString> text)
{
    std::lock_guard lock(m_mutex);
    m_failure = std::move(text);
}

void FakeLoginItems::hold()
{
    std::lock_guard lock(m_mutex);
    m_held = true;
}

void FakeLoginItems::release()
{
    {
        // The inner scope frees the mutex before the notification, so woken threads can take it at
        // once.
        std::lock_guard lock(m_mutex);
        m_held = false;
    }
    m_released.notify_all();
}

} // namespace Platform
