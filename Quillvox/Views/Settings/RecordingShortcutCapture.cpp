#include "Quillvox/Views/Settings/RecordingShortcutCapture.h"

#include "Quillvox/Services/Settings/SettingsStore.h"

namespace Quillvox {

RecordingShortcutCapture::RecordingShortcutCapture(QObject* parent)
    // A bare key would be grabbed from the whole desktop and could no longer be typed anywhere:
    // it needs Ctrl, Alt or Super, as in the screenshot program's recorder. A function key types
    // nothing and may stand alone.
    : Family::ShortcutRecorder({ .loneModifiers = true,
                                   .endsWhenFocusMoves = true,
                                   .needsCommandModifier = true,
                                   .functionKeysAlone = true },
        parent)
{
}

RecordingShortcutCapture::~RecordingShortcutCapture()
{
    // The row going away ends a capture in progress.
    endCapture();
}

void RecordingShortcutCapture::setSettings(SettingsStore* settings)
{
    if (settings == m_settings)
        return;
    storeWillChange();
    for (const auto& connection : m_settingsConnections)
        disconnect(connection);
    m_settingsConnections.clear();
    m_settings = settings;
    if (settings) {
        m_settingsConnections = {
            connect(settings, &SettingsStore::recordingShortcutChanged, this,
                &RecordingShortcutCapture::shortcutChanged),
            connect(settings, &SettingsStore::shortcutErrorChanged, this,
                &RecordingShortcutCapture::errorChanged),
            // The window closing ends a capture through the store.
            connect(settings, &SettingsStore::isCapturingShortcutChanged, this,
                &RecordingShortcutCapture::storeCapturingChanged),
        };
    }
    emit settingsChanged();
    storeDidChange();
}

std::optional<RecordingShortcut> RecordingShortcutCapture::storedShortcut() const
{
    return m_settings ? m_settings->recordingShortcut() : std::nullopt;
}

void RecordingShortcutCapture::storeShortcut(const std::optional<RecordingShortcut>& shortcut)
{
    m_settings->setRecordingShortcut(shortcut);
}

bool RecordingShortcutCapture::storeCapturing() const
{
    return m_settings->isCapturingShortcut();
}

void RecordingShortcutCapture::setStoreCapturing(bool capturing)
{
    m_settings->setIsCapturingShortcut(capturing);
}

QString RecordingShortcutCapture::storeError() const
{
    return m_settings->shortcutErrorText();
}

} // namespace Quillvox
