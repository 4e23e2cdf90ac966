#pragma once

#include "Quillvox/Services/RecordingShortcut.h"
#include "Quillvox/Services/SettingsStore.h"

#include <QObject>
#include <QPointer>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <optional>

class QKeyEvent;
class QWindow;

namespace Quillvox {

// One key event of the program's windows in the stored shortcut terms, as the recorder takes it.
struct CapturedKey {
    RecordingShortcut::KeyEvent event;
    bool isRepeat = false;

    // The event of a Qt key press or release; nothing for a key that has no stored key code.
    // The X11 keysym Qt reports as the native virtual key names the key, so that the key codes
    // match those the global shortcut is registered with.
    static std::optional<CapturedKey> fromQt(const QKeyEvent& event);
};

// The shortcut recorder behind the settings window's shortcut row. A click on the key caps
// starts a capture: the settings store's `isCapturingShortcut` turns true (the coordinator
// releases the global shortcut meanwhile) and every key event of the program's windows comes
// here first. A combination is saved when its key goes up, a lone left or right Alt when it is
// released alone; Escape ends the capture without saving, and so do the window losing the
// focus and the row going away. The stored shortcut changes only by a save or by `clear`.
class RecordingShortcutCapture : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(SettingsStore* settings READ settings WRITE setSettings NOTIFY settingsChanged)
    // {modifiers, displayKey} for the key caps, or null without a stored shortcut.
    Q_PROPERTY(QVariant shortcut READ shortcut NOTIFY shortcutChanged)
    Q_PROPERTY(bool hasShortcut READ hasShortcut NOTIFY shortcutChanged)
    Q_PROPERTY(bool capturing READ capturing NOTIFY capturingChanged)
    // The last failure to register the stored shortcut, empty when there is none.
    Q_PROPERTY(QString error READ error NOTIFY errorChanged)

public:
    // Whether an event goes on to the window it was meant for.
    enum class Disposition { pass, consume };

    explicit RecordingShortcutCapture(QObject* parent = nullptr);
    ~RecordingShortcutCapture() override;

    SettingsStore* settings() const { return m_settings; }
    void setSettings(SettingsStore* settings);
    QVariant shortcut() const;
    bool hasShortcut() const;
    bool capturing() const;
    QString error() const;

    // A capture is listening to the keys.
    bool isMonitoring() const { return m_monitoring; }
    const std::optional<RecordingShortcut>& pendingShortcut() const { return m_pending; }

    Q_INVOKABLE void beginCapture();
    Q_INVOKABLE void endCapture();
    // Ends a capture and removes the stored shortcut.
    Q_INVOKABLE void clear();

    // One event while capturing.
    Disposition handle(const CapturedKey& key);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    void settingsChanged();
    void shortcutChanged();
    void capturingChanged();
    void errorChanged();

private:
    void commit();
    void stopMonitoring();
    void focusWindowChanged(QWindow* window);

    QPointer<SettingsStore> m_settings;
    QList<QMetaObject::Connection> m_settingsConnections;
    std::optional<RecordingShortcut> m_pending;
    bool m_monitoring = false;
    QPointer<QWindow> m_focusWindow;
    QMetaObject::Connection m_focusConnection;
};

} // namespace Quillvox
