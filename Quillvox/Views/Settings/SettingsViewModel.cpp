/*
 * Turns stored settings, permissions and speech state into the strings, flags and option lists
 * that QML controls show, and turns the user's choices back into writes. The getters keep no copy
 * of a store's value but read it at each call, so the views depend on the signals that rewire()
 * forwards. A choose method writes to its store, and the store's own change signal comes back as
 * valuesChanged. The stores are held in QPointers, and a missing one gives a neutral result such
 * as an empty string or false.
 */
#include "Quillvox/Views/Settings/SettingsViewModel.h"

#include "Family/Clay/SoundVolumeSetting.h"
#include "Family/WheelSizeChoice.h"
#include "Quillvox/Services/Settings/SettingsStore.h"
#include "Quillvox/Services/Speech/LocalSpeechModelStore.h"
#include "Quillvox/Services/System/LoginItemController.h"
#include "Quillvox/Services/System/PermissionCoordinator.h"

#include <QCoreApplication>
#include <QVariantMap>

namespace Quillvox {

namespace {

// The value keeps its own type in the map: a double for the archive times, a string for the centre
// actions.
QVariantMap option(const QString& title, const QVariant& value)
{
    return { { QStringLiteral("title"), title }, { QStringLiteral("value"), value } };
}

} // namespace

SettingsViewModel::SettingsViewModel(QObject* parent)
    : QObject(parent)
{
}

void SettingsViewModel::setSettings(SettingsStore* settings)
{
    if (settings == m_settings)
        return;
    m_settings = settings;
    rewire();
}

void SettingsViewModel::setPermissions(PermissionCoordinator* permissions)
{
    if (permissions == m_permissions)
        return;
    m_permissions = permissions;
    rewire();
}

void SettingsViewModel::setSpeech(LocalSpeechModelStore* speech)
{
    if (speech == m_speech)
        return;
    m_speech = speech;
    rewire();
}

void SettingsViewModel::setVolume(Family::SoundVolumeSetting* volume)
{
    if (volume == m_volume)
        return;
    m_volume = volume;
    rewire();
}

void SettingsViewModel::setScreenshotAvailable(bool available)
{
    if (available == m_screenshotAvailable)
        return;
    m_screenshotAvailable = available;
    emit screenshotAvailableChanged();
    // centerOptions has a notify signal of its own, so its bindings would keep the old list if
    // only the availability were announced.
    emit centerOptionsChanged();
}

void SettingsViewModel::rewire()
{
    // One list holds the connections of all four inputs, so they are dropped together and made
    // anew. Otherwise replacing only the speech store would connect the settings store a second
    // time, and each of its changes would be announced twice.
    for (const auto& connection : m_connections)
        disconnect(connection);
    m_connections.clear();
    if (m_settings)
        m_connections.append(
            connect(m_settings, &SettingsStore::changed, this, &SettingsViewModel::valuesChanged));
    if (m_volume)
        m_connections.append(connect(
            m_volume, &Family::SoundVolumeSetting::volumeChanged, this, &SettingsViewModel::valuesChanged));
    if (m_permissions) {
        for (auto changed :
            { &PermissionCoordinator::microphoneStatusChanged, &PermissionCoordinator::speechStatusChanged,
                &PermissionCoordinator::accessibilityTrustedChanged })
            m_connections.append(connect(m_permissions, changed, this, &SettingsViewModel::statusChanged));
    }
    if (m_speech)
        m_connections.append(
            connect(m_speech, &LocalSpeechModelStore::stateChanged, this, &SettingsViewModel::statusChanged));
    // A new input can alter any value computed from it, and the new object need not emit anything
    // by itself, so all groups are announced here. centerOptions depends on none of the four
    // inputs and is left out.
    emit inputsChanged();
    emit statusChanged();
    emit valuesChanged();
}

// Static, and accepting null as "not allowed", so that the welcome window can apply the same rule
// to its own coordinator.
bool SettingsViewModel::allowsDictation(const PermissionCoordinator* permissions)
{
    return permissions
        && permissions->microphoneStatus() == PermissionCoordinator::MicrophoneStatus::authorized
        && permissions->speechStatus() == PermissionCoordinator::SpeechStatus::authorized
        && permissions->accessibilityTrusted();
}

bool SettingsViewModel::ready() const
{
    return accessReady() && m_speech && m_speech->state().kind == LocalSpeechModelState::Kind::ready;
}

QString SettingsViewModel::statusText() const
{
    // The strictest test comes first, since ready() includes accessReady(). With access granted
    // and the model still downloading the text is "Speech setup"; with the model ready but a
    // permission missing it is "Needs access".
    if (ready())
        return QStringLiteral("Ready");
    if (accessReady())
        return QStringLiteral("Speech setup");
    return QStringLiteral("Needs access");
}

QString SettingsViewModel::versionText()
{
    // The property is CONSTANT, so a version set after QML has first read it would not reach
    // existing bindings.
    const QString version = QCoreApplication::applicationVersion();
    return version.isEmpty() ? QStringLiteral("Development") : version;
}

QString SettingsViewModel::liveWords() const
{
    return m_settings ? toString(m_settings->liveWords()) : QString();
}

QString SettingsViewModel::thoughtDots() const
{
    if (!m_settings)
        return QString();
    // "never" wins should both flags be stored as true.
    if (m_settings->neverShowThoughtsButton())
        return QStringLiteral("never");
    if (m_settings->alwaysShowThoughtsButton())
        return QStringLiteral("always");
    return QStringLiteral("hover");
}

QVariantList SettingsViewModel::archiveOptions() const
{
    QVariantList options { option(QStringLiteral("2m"), 120.0), option(QStringLiteral("5m"), 300.0),
        option(QStringLiteral("10m"), 600.0), option(QStringLiteral("Never"), 0.0) };
    // Times are in seconds, and 0 stands for never. A stored 180 puts "3m" in front of the four
    // fixed options; a stored 240 adds nothing. Without a store 300 is assumed, which also adds
    // nothing.
    const double stored = m_settings ? m_settings->outboxArchiveAfter() : 300;
    if (stored == 60 || stored == 180)
        options.prepend(option(QStringLiteral("%1m").arg(int(stored / 60)), stored));
    return options;
}

QVariant SettingsViewModel::wheelSizeSelection() const
{
    if (!m_settings)
        return QVariant();
    // The rounding is for display only: the stored size is not written back.
    return Family::WheelSizeChoice::nearest(m_settings->wheelSize());
}

QVariantList SettingsViewModel::centerOptions() const
{
    QVariantList options { option(QStringLiteral("Last used"), QStringLiteral("last")),
        option(QStringLiteral("Voice"), QStringLiteral("voice")) };
    // centerSelection() does not consult this list, so it can return an action that is not offered
    // at the moment.
    if (m_screenshotAvailable)
        options.append(option(QStringLiteral("Shot"), QStringLiteral("screenshot")));
    return options;
}

QString SettingsViewModel::centerSelection() const
{
    if (!m_settings)
        return QString();
    if (m_settings->centerRelease() == CenterRelease::lastUsed)
        return QStringLiteral("last");
    return toString(m_settings->preferredAction());
}

bool SettingsViewModel::soundOn() const
{
    // Any sound other than off counts as on, whereas chooseSound(true) writes soft whatever was
    // stored before.
    return m_settings && m_settings->sound() != HoldSound::off;
}

QVariant SettingsViewModel::soundVolume() const
{
    return m_volume ? QVariant(m_volume->volume()) : QVariant();
}

void SettingsViewModel::chooseLiveWords(const QString& mode)
{
    // A mode that does not parse writes nothing.
    if (const auto value = fromString<LiveWordsMode>(mode); value && m_settings)
        m_settings->setLiveWords(*value);
}

void SettingsViewModel::chooseThoughtDots(const QString& choice)
{
    if (!m_settings)
        return;
    // Both flags are written on each choice, so at most one is left true. "hover", like any other
    // text, clears both.
    m_settings->setNeverShowThoughtsButton(choice == QLatin1String("never"));
    m_settings->setAlwaysShowThoughtsButton(choice == QLatin1String("always"));
}

void SettingsViewModel::chooseWheelSize(double size)
{
    if (m_settings)
        m_settings->setWheelSize(size);
}

void SettingsViewModel::chooseCenter(const QString& choice)
{
    if (!m_settings)
        return;
    // Choosing "last" leaves the preferred action as stored.
    if (choice == QLatin1String("last")) {
        m_settings->setCenterRelease(CenterRelease::lastUsed);
        return;
    }
    const auto action = fromString<HoldAction>(choice);
    if (!action)
        return;
    // The action goes in before the mode that makes it count, so a listener reacting to the mode
    // change already finds the new action.
    m_settings->setPreferredAction(*action);
    m_settings->setCenterRelease(CenterRelease::preferred);
}

void SettingsViewModel::chooseSoundVolume(double volume)
{
    if (m_volume)
        m_volume->setVolume(volume);
}

void SettingsViewModel::chooseSound(bool on)
{
    if (m_settings)
        m_settings->setSound(on ? HoldSound::soft : HoldSound::off);
}

void SettingsViewModel::chooseOpenAtLogin(bool enabled)
{
    if (!m_settings)
        return;
    // The callback may run after this object or the store is gone, so it holds guarded pointers
    // and checks both before use.
    QPointer<SettingsViewModel> self(this);
    QPointer<SettingsStore> settings = m_settings;
    m_settings->setLaunchAtLogin(enabled, [self, settings] {
        if (!self || !settings)
            return;
        const std::optional<QString> message = settings->loginItem()->errorMessage();
        // Two empty optionals are equal, so a success after a success stays silent. A success
        // after a failure differs and clears the old message.
        if (message == self->m_loginError)
            return;
        self->m_loginError = message;
        emit self->loginErrorChanged();
    });
}

void SettingsViewModel::clearLoginError()
{
    if (!m_loginError)
        return;
    m_loginError.reset();
    emit loginErrorChanged();
}

void SettingsViewModel::refresh()
{
    // Returns nothing itself: a changed permission reaches the views through the coordinator's
    // signals, which rewire() forwards as statusChanged.
    if (m_permissions)
        m_permissions->refresh();
}

} // namespace Quillvox
