#pragma once

#include "Family/RecordingShortcut.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <optional>

class QKeyEvent;
class QWindow;

namespace Family {

// One key event of the program's windows in the stored shortcut terms, as a recorder takes it.
struct CapturedKey {
    RecordingShortcut::KeyEvent event;
    bool isRepeat = false;

    // The event of a Qt key press or release; nothing for a key that has no stored key code.
    // The X11 keysym Qt reports as the native virtual key names the key, so that the key codes
    // match those the global shortcut is registered with.
    static std::optional<CapturedKey> fromQt(const QKeyEvent& event);
};

// The key handling behind a settings window's shortcut row, for every program of the family. A
// click on the key caps starts a capture: the program's store says it is capturing (the program
// lets go of its global shortcut meanwhile, so that the keys reach its windows) and every key
// event of the program's windows comes here first. The combination a key's press builds is saved
// when that key goes up; Escape ends the capture without saving, and so does the row going away.
// The stored shortcut changes only by a save or by `clear`. Where the store lives is the
// subclass's business; how the programs differ is in `Rules`.
class ShortcutRecorder : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("A program's recorder works on its own store.")
    // {modifiers, displayKey} for the key caps, or null without a stored shortcut.
    Q_PROPERTY(QVariant shortcut READ shortcut NOTIFY shortcutChanged)
    Q_PROPERTY(bool hasShortcut READ hasShortcut NOTIFY shortcutChanged)
    Q_PROPERTY(bool capturing READ capturing NOTIFY capturingChanged)
    // The last failure to register the stored shortcut, empty when there is none.
    Q_PROPERTY(QString error READ error NOTIFY errorChanged)
    // Why the last key pressed during this capture was not taken, empty when none was refused.
    Q_PROPERTY(QString refusal READ refusal NOTIFY refusalChanged)

public:
    // Whether an event goes on to the window it was meant for.
    enum class Disposition { pass, consume };

    struct Rules {
        // Modifier keys are watched: a left or right Alt (or Fn) pressed and released alone is a
        // shortcut, and any other modifier key going up or down drops the combination pressed.
        bool loneModifiers = false;
        // Another window of the program taking the focus ends the capture.
        bool endsWhenFocusMoves = false;
        // Escape going up ends the capture too, not only Escape going down.
        bool escapeOnRelease = false;
        // A key without Ctrl, Alt or Super is refused (Family::GlobalShortcutRule) with a line
        // in `refusal`; the capture goes on.
        bool needsCommandModifier = false;
        // With `needsCommandModifier`: a function key alone is taken all the same.
        bool functionKeysAlone = false;
    };

    ~ShortcutRecorder() override;

    QVariant shortcut() const;
    bool hasShortcut() const { return storedShortcut().has_value(); }
    bool capturing() const { return hasStore() && storeCapturing(); }
    QString error() const { return hasStore() ? storeError() : QString(); }
    const QString& refusal() const { return m_refusal; }

    // A capture is listening to the keys.
    bool isMonitoring() const { return m_monitoring; }
    const std::optional<RecordingShortcut>& pendingShortcut() const { return m_pending; }

    Q_INVOKABLE void beginCapture();
    Q_INVOKABLE void endCapture();
    // Ends a capture and removes the stored shortcut.
    Q_INVOKABLE void clear();

    // One event while capturing.
    Disposition handle(const CapturedKey& key);

signals:
    void shortcutChanged();
    void capturingChanged();
    void errorChanged();
    void refusalChanged();

protected:
    ShortcutRecorder(Rules rules, QObject* parent);

    // The program's store of its shortcut. Without one the recorder shows nothing and records
    // nothing.
    virtual bool hasStore() const = 0;
    virtual std::optional<RecordingShortcut> storedShortcut() const = 0;
    virtual void storeShortcut(const std::optional<RecordingShortcut>& shortcut) = 0;
    virtual bool storeCapturing() const = 0;
    virtual void setStoreCapturing(bool capturing) = 0;
    virtual QString storeError() const = 0;

    // A subclass reports its store's capture flag changing here: a store that ends the capture
    // by itself (its window closing) stops the listening too.
    void storeCapturingChanged();
    // A subclass calls this before it points the recorder at another store, and after.
    void storeWillChange();
    void storeDidChange();

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void commit();
    void stopMonitoring();
    void setRefusal(const QString& refusal);
    void focusWindowChanged(QWindow* window);

    Rules m_rules;
    std::optional<RecordingShortcut> m_pending;
    QString m_refusal;
    bool m_monitoring = false;
    QPointer<QWindow> m_focusWindow;
    QMetaObject::Connection m_focusConnection;
};

} // namespace Family
