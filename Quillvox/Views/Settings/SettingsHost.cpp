/*
 * Mirrors two values of the app model for the settings window. The constructor connects to the
 * model's change signals, then runs both copy methods once to fetch the starting values; later
 * signals run the same methods. Parts holds references, so the model and stores must outlive the
 * host's use of them.
 */
#include "Quillvox/Views/Settings/SettingsHost.h"

#include "Quillvox/Models/AppModel.h"

namespace Quillvox {

SettingsHost::SettingsHost(Parts parts, QObject* parent)
    : QObject(parent)
    , m_parts(std::move(parts))
{
    connect(&m_parts.model, &AppModel::familyScreenshotAvailableChanged, this,
        &SettingsHost::copyScreenshotAvailable);
    connect(&m_parts.model, &AppModel::familyCompatibilityIssueChanged, this,
        &SettingsHost::copyCompatibilityIssue);
    copyScreenshotAvailable();
    copyCompatibilityIssue();
}

void SettingsHost::copyScreenshotAvailable()
{
    const bool available = m_parts.model.familyScreenshotAvailable();
    if (available == m_screenshotAvailable)
        return;
    m_screenshotAvailable = available;
    emit screenshotAvailableChanged();
}

void SettingsHost::copyCompatibilityIssue()
{
    const std::optional<QString>& issue = m_parts.model.familyCompatibilityIssue();
    if (issue == m_compatibilityIssue)
        return;
    m_compatibilityIssue = issue;
    emit compatibilityIssueChanged();
}

} // namespace Quillvox
