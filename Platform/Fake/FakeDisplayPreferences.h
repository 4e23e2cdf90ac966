/*
 * Holds four display settings in memory and emits changed() when a setter really alters one.
 * Setting the value already held is silent, so a test can count signals as changes.
 */
#pragma once

#include "Platform/DisplayPreferences.h"

namespace Platform {

// Display settings a test sets directly; each change is announced like the desktop's would be.
class FakeDisplayPreferences final : public DisplayPreferences {
    Q_OBJECT
public:
    using DisplayPreferences::DisplayPreferences;

    bool reduceMotion() const override { return m_reduceMotion; }
    bool reduceTransparency() const override { return m_reduceTransparency; }
    bool increasedContrast() const override { return m_increasedContrast; }
    std::optional<bool> prefersDark() const override { return m_prefersDark; }

    void setReduceMotion(bool on) { update(m_reduceMotion, on); }
    void setReduceTransparency(bool on) { update(m_reduceTransparency, on); }
    void setIncreasedContrast(bool on) { update(m_increasedContrast, on); }
    void setPrefersDark(std::optional<bool> dark)
    {
        // No preference and an explicit false are different values here, so going from one to the
        // other is announced.
        if (m_prefersDark == dark)
            return;
        m_prefersDark = dark;
        emit changed();
    }

private:
    void update(bool& field, bool on)
    {
        if (field == on)
            return;
        // Stored before the signal, so a directly connected slot that reads the setting back gets
        // the new value.
        field = on;
        emit changed();
    }

    bool m_reduceMotion = false;
    bool m_reduceTransparency = false;
    bool m_increasedContrast = false;
    std::optional<bool> m_prefersDark;
};

} // namespace Platform
