/*
 * Folds the save results of several settings files into one status line: each file's listener sets
 * its own flag, and the text follows from all flags together.
 */
#include "Platform/SettingsSaveStatus.h"

#include "Platform/TypedSettings.h"

#include <algorithm>

namespace Platform {

SettingsSaveStatus::SettingsSaveStatus(
    const QString& programName, std::vector<TypedSettings*> settings, std::function<void()> changed)
    : m_unsaved(
        QStringLiteral("Your change could not be saved to the settings file. It holds until %1 quits.")
            .arg(programName))
    , m_changed(std::move(changed))
{
    for (TypedSettings* file : settings) {
        if (file && std::find(m_settings.begin(), m_settings.end(), file) == m_settings.end())
            m_settings.push_back(file);
    }
    m_failing.assign(m_settings.size(), false);
    // The captured index ties a listener to its flag, so both vectors must keep their order.
    for (std::size_t i = 0; i < m_settings.size(); ++i)
        m_settings[i]->setSaveListener([this, i](bool ok) { saved(i, ok); });
}

SettingsSaveStatus::~SettingsSaveStatus()
{
    // The listeners hold this object's address and must not outlive it.
    for (TypedSettings* file : m_settings)
        file->setSaveListener({});
}

QString SettingsSaveStatus::text() const
{
    return std::find(m_failing.begin(), m_failing.end(), true) != m_failing.end() ? m_unsaved : QString();
}

void SettingsSaveStatus::saved(std::size_t index, bool saved)
{
    // Compared before and after, so a second file failing while one already does notifies nobody.
    const QString before = text();
    m_failing[index] = !saved;
    if (text() != before && m_changed)
        m_changed();
}

} // namespace Platform
