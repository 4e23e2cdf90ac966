#include "StashwellApp/SettingsRoot.h"

#include "StashwellApp/ClipAppModel.h"

SettingsRoot::SettingsRoot(ClipAppModel& model, QString version, bool canSetUpReactions, QObject* parent)
    : QObject(parent)
    , m_model(model)
    , m_version(std::move(version))
    , m_canSetUpReactions(canSetUpReactions)
{
}

QString SettingsRoot::versionText(const QString& shortVersion, const QString& build)
{
    return (shortVersion.isEmpty() ? QStringLiteral("Unknown") : shortVersion) + QStringLiteral(" alpha · ")
        + (build.isEmpty() ? QStringLiteral("?") : build);
}

void SettingsRoot::editCaptureEnabled(bool enabled)
{
    m_model.setCaptureEnabled(enabled);
}

void SettingsRoot::editReactionsEnabled(bool enabled)
{
    m_model.setReactionsEnabled(enabled);
}

void SettingsRoot::editRetentionDays(int days)
{
    if (m_model.retentionDays() == days)
        return;
    m_model.setRetentionDays(days);
    onRetention(days);
}

void SettingsRoot::editOpenAtLogin(bool enabled)
{
    // Only the user's flip reaches the login item. The controller later sets the model to what
    // the desktop reports, which changes the switch but never comes back here.
    if (m_model.openAtLogin() == enabled)
        return;
    m_model.setOpenAtLogin(enabled);
    onOpenAtLogin(enabled);
}
