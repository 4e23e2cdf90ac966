#pragma once

#include <QString>
#include <functional>
#include <vector>

namespace Platform {

class TypedSettings;

// Whether the user's setting changes reach their files, as the settings window's status line
// says it. A program's changes go to more than one file (its own, the family's): the line stays
// while any of them holds a change it could not save, and goes once each has saved again. The
// log says it once by itself (TypedSettings).
class SettingsSaveStatus {
public:
    // `changed` runs on the writing thread whenever text() changes. The settings must outlive
    // this object; the same file may be given twice.
    SettingsSaveStatus(
        const QString& programName, std::vector<TypedSettings*> settings, std::function<void()> changed);
    ~SettingsSaveStatus();
    SettingsSaveStatus(const SettingsSaveStatus&) = delete;
    SettingsSaveStatus& operator=(const SettingsSaveStatus&) = delete;

    QString text() const;

private:
    void saved(std::size_t index, bool saved);

    QString m_unsaved;
    std::vector<TypedSettings*> m_settings;
    std::vector<bool> m_failing;
    std::function<void()> m_changed;
};

} // namespace Platform
