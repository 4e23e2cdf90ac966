#pragma once

#include "Platform/ProgramPresence.h"

namespace Platform {

// A program a test starts and quits.
class FakeProgramPresence final : public ProgramPresence {
    Q_OBJECT
public:
    using ProgramPresence::ProgramPresence;

    bool running() const override { return m_running; }
    void setRunning(bool running)
    {
        if (running == m_running)
            return;
        m_running = running;
        emit runningChanged();
    }

private:
    bool m_running = false;
};

} // namespace Platform
