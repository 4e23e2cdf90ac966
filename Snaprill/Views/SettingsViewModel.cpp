/*
 * Turns the settings window's choices into calls on the model, the family sound volume, the
 * permissions and the login items, and passes their change signals on as its own. Values are read
 * from those objects each time and not kept here. The choose functions emit nothing themselves: a
 * row follows when the object behind it reports a change.
 */
#include "Snaprill/Views/SettingsViewModel.h"

#include "Family/WheelSizeChoice.h"
#include "Platform/LoginItems.h"
#include "Platform/Permissions.h"
#include "Platform/TypedSettings.h"

#include <QCoreApplication>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcSettings, "dev.larkwen.snaprill.settings", QtInfoMsg)

namespace Snaprill {

SettingsViewModel::SettingsViewModel(Parts parts, QObject* parent)
    : QObject(parent)
    , m_model(parts.model)
    , m_defaults(parts.defaults)
    , m_permissions(parts.permissions)
    , m_volume(parts.familyDefaults)
    , m_dictation(std::move(parts.dictation))
{
    // Readiness needs both permissions, so a change of either one has ready and statusText read
    // again.
    connect(&m_model, &Model::accessibilityChanged, this, &SettingsViewModel::accessChanged);
    connect(&m_model, &Model::screenAccessChanged, this, &SettingsViewModel::accessChanged);
    connect(&m_model, &Model::wheelSizeChanged, this, &SettingsViewModel::wheelSizeSelectionChanged);
    // Three model changes can alter the name shown for the folder. One choice may therefore emit
    // the signal more than once, which only has the name read again.
    connect(&m_model, &Model::folderNameChanged, this, &SettingsViewModel::folderDisplayNameChanged);
    connect(&m_model, &Model::saveToFolderChanged, this, &SettingsViewModel::folderDisplayNameChanged);
    connect(&m_model, &Model::captureFolderChanged, this, &SettingsViewModel::folderDisplayNameChanged);
    connect(&m_volume, &Family::SoundVolumeSetting::volumeChanged, this,
        &SettingsViewModel::soundVolumeSelectionChanged);
    // Without a presence object nothing is connected, and flowPresent() stays false.
    if (m_dictation)
        connect(m_dictation.get(), &Platform::ProgramPresence::runningChanged, this,
            &SettingsViewModel::flowPresentChanged);
}

SettingsViewModel::~SettingsViewModel() = default;

QString SettingsViewModel::statusText() const
{
    return ready() ? QStringLiteral("Ready") : QStringLiteral("Needs access");
}

QString SettingsViewModel::versionText()
{
    const QString version = QCoreApplication::applicationVersion();
    return version.isEmpty() ? QStringLiteral("Development") : version;
}

bool SettingsViewModel::flowPresent() const
{
    return m_dictation && m_dictation->running();
}

QVariant SettingsViewModel::wheelSizeSelection() const
{
    // Only what is marked is rounded, not what is stored: a wheel size of 200 marks 210 and stays
    // 200 until the user picks an option. 240 lies 30 from both 210 and 270 and marks 210.
    return Family::WheelSizeChoice::nearest(m_model.wheelSize());
}

void SettingsViewModel::chooseWheelSize(double size)
{
    m_model.setWheelSize(size);
}

void SettingsViewModel::chooseSoundVolume(double volume)
{
    m_volume.setVolume(volume);
}

void SettingsViewModel::chooseFolderSaving(bool save)
{
    m_model.setFolderSaving(save);
}

void SettingsViewModel::chooseFolder()
{
    m_model.chooseFolder();
}

void SettingsViewModel::chooseOpenAtLogin(bool enabled)
{
    // The choice is the user's whatever becomes of it: the family's login default respects it.
    m_defaults.setValue(QLatin1String(kLoginExplicitChoiceKey), enabled);
    // Carries the outcome from the first callback to the second. It is shared because both may run
    // after this function has returned, when a local variable would be gone.
    auto failure = std::make_shared<std::optional<QString>>();
    // The callbacks hold the model and not this object, so the model is still refreshed when the
    // settings view model goes away during the change.
    QPointer<Model> model(&m_model);
    m_model.withLoginItems(
        [enabled, failure](Platform::LoginItems& items) {
            *failure = enabled ? items.registerItem() : items.unregisterItem();
        },
        [model, failure] {
            // The shared pointer always holds an optional; an empty one means that the change
            // worked.
            if (*failure) {
                qCInfo(lcSettings).noquote() << "Open at login could not be changed:" << **failure;
                return;
            }
            if (model)
                model->refresh();
        });
}

void SettingsViewModel::openMouseAccess()
{
    m_permissions.openPrivacySettings(QLatin1String(Platform::Permissions::kAccessibilityAnchor));
}

void SettingsViewModel::requestScreenAccess()
{
    m_model.requestScreenAccess();
}

} // namespace Snaprill
