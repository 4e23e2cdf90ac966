#pragma once

#include "Family/Clay/ShortcutRecorder.h"
#include "Quillvox/Services/Settings/SettingsStore.h"

#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace Quillvox {

// The shortcut recorder behind the dictation settings' shortcut row, over the settings store: a
// capture sets the store's `isCapturingShortcut` (the coordinator releases the global shortcut
// meanwhile). Besides combinations it takes a lone left or right Alt, saved when released
// alone; any of the program's windows losing the focus ends the capture, as Escape does.
class RecordingShortcutCapture : public Family::ShortcutRecorder {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(SettingsStore* settings READ settings WRITE setSettings NOTIFY settingsChanged)

public:
    explicit RecordingShortcutCapture(QObject* parent = nullptr);
    ~RecordingShortcutCapture() override;

    SettingsStore* settings() const { return m_settings; }
    void setSettings(SettingsStore* settings);

signals:
    void settingsChanged();

protected:
    bool hasStore() const override { return m_settings; }
    std::optional<RecordingShortcut> storedShortcut() const override;
    void storeShortcut(const std::optional<RecordingShortcut>& shortcut) override;
    bool storeCapturing() const override;
    void setStoreCapturing(bool capturing) override;
    QString storeError() const override;

private:
    QPointer<SettingsStore> m_settings;
    QList<QMetaObject::Connection> m_settingsConnections;
};

} // namespace Quillvox
