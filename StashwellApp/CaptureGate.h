#pragma once

#include <cstdint>
#include <mutex>

// The switch that the main thread and the capture worker both consult: whether capture is on
// now, and a generation that moves with every change of that, so a job dispatched under an
// older state records nothing. Only the controller's synchronisation changes it; a job holds the
// lock while it writes the history, so a change waits for a running write and every later job
// sees it.
class CaptureGate {
public:
    struct State {
        bool enabled = false;
        std::uint64_t generation = 0;
    };

    // Sets the switch; the generation moves only when the value changes. Answers the new state.
    State set(bool enabled)
    {
        std::lock_guard guard(m_lock);
        if (enabled != m_state.enabled) {
            m_state.enabled = enabled;
            ++m_state.generation;
        }
        return m_state;
    }

    State state() const
    {
        std::lock_guard guard(m_lock);
        return m_state;
    }

    // Whether a job of `generation` may still act: the gate is on and has not moved since.
    bool admits(std::uint64_t generation) const
    {
        std::lock_guard guard(m_lock);
        return m_state.enabled && m_state.generation == generation;
    }

    // Runs `work` while holding the lock, only when the gate admits `generation`; answers whether
    // it ran. The history write of a capture goes through here.
    template <typename Work> bool whileAdmitted(std::uint64_t generation, Work&& work)
    {
        std::lock_guard guard(m_lock);
        if (!m_state.enabled || m_state.generation != generation)
            return false;
        work();
        return true;
    }

private:
    mutable std::mutex m_lock;
    State m_state;
};
