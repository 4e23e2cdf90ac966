#pragma once

#include "Platform/PressWatch.h"

namespace Platform {

// A press watch a test presses through, as the desktop would while it watches.
class FakePressWatch final : public PressWatch {
    Q_OBJECT
public:
    using PressWatch::PressWatch;

    bool start() override
    {
        ++startCount;
        m_watching = !refuseStart;
        return m_watching;
    }
    void stop() override { m_watching = false; }
    bool isWatching() const override { return m_watching; }

    // A press anywhere; unseen while not watching.
    void press(int buttonNumber = 0)
    {
        if (m_watching)
            emit pressed(buttonNumber);
    }

    bool refuseStart = false;
    int startCount = 0;

private:
    bool m_watching = false;
};

} // namespace Platform
