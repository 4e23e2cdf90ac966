#pragma once

#include "Platform/PointerMotion.h"

namespace Platform {

// Pointer motion a test moves by hand. A move while nobody watches is not reported, as the real
// one hears of none.
class FakePointerMotion final : public PointerMotion {
public:
    void setHandler(std::function<void(QPointF)> onMove) override { m_onMove = std::move(onMove); }
    void setWatching(bool on) override
    {
        if (on == m_watching)
            return;
        m_watching = on;
        ++watchChanges;
        m_last.reset();
        if (on)
            report();
    }
    bool isWatching() const override { return m_watching; }
    std::optional<QPointF> lastLocation() const override { return m_last; }

    void moveTo(QPointF location)
    {
        m_location = location;
        if (m_watching)
            report();
    }

    // How often watching was switched on or off.
    int watchChanges = 0;

private:
    void report()
    {
        m_last = m_location;
        if (m_onMove)
            m_onMove(m_location);
    }

    std::function<void(QPointF)> m_onMove;
    bool m_watching = false;
    QPointF m_location;
    std::optional<QPointF> m_last;
};

} // namespace Platform
