/*
 * Drives first-run setup from a single button. The labels and flags are computed afresh from the
 * permission coordinator and the speech store at each read, and rewire() turns their signals into
 * one common changed signal. advance() carries out the step that stepLabel() names, so both must
 * test the conditions in the same order. The one piece of progress kept here is m_requesting,
 * which blocks further clicks from the start of a permission request until its callback ends it.
 */
#include "Quillvox/Views/Settings/WelcomeViewModel.h"

#include "Quillvox/Services/Speech/LocalSpeechModelStore.h"
#include "Quillvox/Services/System/PermissionCoordinator.h"
#include "Quillvox/Views/Settings/SettingsViewModel.h"

namespace Quillvox {

using Kind = LocalSpeechModelState::Kind;

WelcomeViewModel::WelcomeViewModel(QObject* parent)
    : QObject(parent)
{
}

void WelcomeViewModel::setSpeech(LocalSpeechModelStore* speech)
{
    if (speech == m_speech)
        return;
    m_speech = speech;
    rewire();
}

void WelcomeViewModel::setPermissions(PermissionCoordinator* permissions)
{
    if (permissions == m_permissions)
        return;
    m_permissions = permissions;
    rewire();
}

void WelcomeViewModel::rewire()
{
    // Old connections go first, so that a replaced object no longer triggers changed and a kept
    // one is not connected twice.
    for (const auto& connection : m_connections)
        disconnect(connection);
    m_connections.clear();
    if (m_permissions) {
        for (auto signal :
            { &PermissionCoordinator::microphoneStatusChanged, &PermissionCoordinator::speechStatusChanged,
                &PermissionCoordinator::accessibilityTrustedChanged })
            m_connections.append(connect(m_permissions, signal, this, &WelcomeViewModel::changed));
    }
    if (m_speech)
        m_connections.append(
            connect(m_speech, &LocalSpeechModelStore::stateChanged, this, &WelcomeViewModel::changed));
    emit inputsChanged();
    emit changed();
}

bool WelcomeViewModel::microphoneGranted() const
{
    return m_permissions
        && m_permissions->microphoneStatus() == PermissionCoordinator::MicrophoneStatus::authorized;
}

bool WelcomeViewModel::speechGranted() const
{
    return m_permissions && m_permissions->speechStatus() == PermissionCoordinator::SpeechStatus::authorized;
}

bool WelcomeViewModel::accessibilityGranted() const
{
    return m_permissions && m_permissions->accessibilityTrusted();
}

bool WelcomeViewModel::accessReady() const
{
    return SettingsViewModel::allowsDictation(m_permissions);
}

bool WelcomeViewModel::modelReady() const
{
    return m_speech && m_speech->state().kind == Kind::ready;
}

bool WelcomeViewModel::modelInstalled() const
{
    return m_speech && m_speech->isInstalled();
}

// The first unmet condition decides: with the microphone granted but speech not, the label is
// "Allow speech recognition", whatever the state of Accessibility or the model.
QString WelcomeViewModel::nextLabel() const
{
    if (!microphoneGranted())
        return QStringLiteral("Allow microphone");
    if (!speechGranted())
        return QStringLiteral("Allow speech recognition");
    if (!accessibilityGranted())
        return QStringLiteral("Enable Accessibility");
    if (modelInstalled())
        return QStringLiteral("Prepare speech");
    return QStringLiteral("Download speech model");
}

QString WelcomeViewModel::stepLabel() const
{
    return accessReady() && modelReady() ? QStringLiteral("Let\u2019s try it") : nextLabel();
}

bool WelcomeViewModel::stepEnabled() const
{
    if (m_requesting)
        return false;
    // Without a speech store the model counts as missing, which keeps the button enabled so that
    // permissions can still be requested.
    const Kind kind = m_speech ? m_speech->state().kind : Kind::missing;
    return kind != Kind::downloading && kind != Kind::preparing;
}

QString WelcomeViewModel::versionText()
{
    return SettingsViewModel::versionText();
}

void WelcomeViewModel::advance()
{
    // Checked again here because QML can call this method whatever the button's state.
    if (!stepEnabled())
        return;
    if (accessReady() && modelReady()) {
        emit done();
        return;
    }
    if (accessReady()) {
        if (!m_speech)
            return;
        // No m_requesting here: once the store reports downloading or preparing, stepEnabled()
        // turns the button off by itself.
        if (modelInstalled())
            m_speech->prewarmIfInstalled();
        else
            m_speech->download();
        return;
    }
    // Must come before the flag is set, since without a coordinator no callback would ever clear
    // it.
    if (!m_permissions)
        return;
    // Set before the request starts. Should the callback run at once, finishRequest() would
    // otherwise find the flag false and return, and the flag set afterwards would block the button
    // for good.
    m_requesting = true;
    emit changed();
    QPointer<WelcomeViewModel> self(this);
    // The answer is ignored because the labels read the coordinator's own status.
    auto finished = [self](bool) {
        if (self)
            self->finishRequest();
    };
    if (!microphoneGranted()) {
        m_permissions->requestMicrophone(finished);
    } else if (!speechGranted()) {
        m_permissions->requestSpeech(finished);
    } else {
        // The desktop's switch is turned on here and now where it can be; only where that did
        // not work does the user need the steps (and the new login) that do it by hand.
        m_permissions->requestAccessibility([self](bool trusted) {
            if (!self)
                return;
            if (!trusted && self->m_permissions)
                self->m_permissions->openPrivacySettings(QStringLiteral("Privacy_Accessibility"));
            self->finishRequest();
        });
    }
}

void WelcomeViewModel::finishRequest()
{
    // A repeated call is harmless and emits nothing.
    if (!m_requesting)
        return;
    m_requesting = false;
    emit changed();
}

} // namespace Quillvox
