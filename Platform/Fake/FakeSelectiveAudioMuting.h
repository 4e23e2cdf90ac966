#pragma once

#include "Platform/SelectiveAudioMuting.h"

#include <QStringList>
#include <condition_variable>
#include <mutex>

namespace Platform {

// A mute backend a test scripts: whether start fails, and a gate that holds start until the
// test releases it. Records the calls in order ("start <pid>", "stop"). Thread-safe.
class FakeSelectiveAudioMuting final : public SelectiveAudioMuting {
public:
    void setFailure(std::optional<SelectiveAudioMuteFailure> failure)
    {
        std::lock_guard lock(m_mutex);
        m_failure = std::move(failure);
    }
    void setStartGate(bool held)
    {
        std::lock_guard lock(m_mutex);
        m_held = held;
        m_changed.notify_all();
    }
    QStringList calls() const
    {
        std::lock_guard lock(m_mutex);
        return m_calls;
    }
    bool isStarting() const
    {
        std::lock_guard lock(m_mutex);
        return m_starting;
    }

    std::optional<SelectiveAudioMuteFailure> start(qint64 excludedProcess) override
    {
        std::unique_lock lock(m_mutex);
        m_calls.append(QStringLiteral("start %1").arg(excludedProcess));
        m_starting = true;
        m_changed.wait(lock, [this] { return !m_held; });
        m_starting = false;
        return m_failure;
    }
    void stop() override
    {
        std::lock_guard lock(m_mutex);
        m_calls.append(QStringLiteral("stop"));
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::optional<SelectiveAudioMuteFailure> m_failure;
    bool m_held = false;
    bool m_starting = false;
    QStringList m_calls;
};

} // namespace Platform
