#pragma once

#include <QString>
#include <mutex>
#include <optional>

// The first failure of one capture, shared by the capture thread and the hardware queue so that
// they and the final result agree on it.
class AudioCaptureHealth {
public:
    // Records "Audio could not be saved: <description> [<domain>:<code>]" unless a failure is
    // already recorded; answers whether this was the first.
    bool recordFailure(const QString& description, const QString& domain, int code)
    {
        std::lock_guard lock(m_lock);
        if (m_failure)
            return false;
        m_failure = QStringLiteral("Audio could not be saved: %1 [%2:%3]").arg(description, domain).arg(code);
        return true;
    }
    std::optional<QString> failure() const
    {
        std::lock_guard lock(m_lock);
        return m_failure;
    }

private:
    mutable std::mutex m_lock;
    std::optional<QString> m_failure;
};
