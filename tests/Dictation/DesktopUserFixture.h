#pragma once

#include <QDBusMessage>
#include <QImage>
#include <QObject>
#include <QRect>
#include <QString>
#include <QStringList>
#include <optional>

// What a user of the test desktop reaches besides the keyboard: the panel's status area, where
// programs put their icons and menus, the windows of a program, and its controls, found by name
// the way a screen reader finds them and clicked with the mouse.

// The panel's status area: the StatusNotifierItem host of a desktop panel on the session bus.
// Programs started after it put their status icon here; a menu item is chosen by its label, as
// a click in the panel's menu would.
class StatusAreaUnderTest : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ registeredItems)
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ isHostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)

public:
    StatusAreaUnderTest();
    ~StatusAreaUnderTest() override;

    // Takes the host's name on the session bus; answers what went wrong, if anything.
    std::optional<QString> start();

    QStringList registeredItems() const { return m_items; }
    bool isHostRegistered() const { return true; }
    int protocolVersion() const { return 0; }

    // The status item of a process, waiting up to `timeoutMs` for it to register.
    std::optional<QString> itemOf(qint64 pid, int timeoutMs);
    // The labels of the item's menu as the menu would show them now (hidden items left out).
    std::optional<QStringList> menuLabels(qint64 pid);
    // Chooses the menu item labelled `label`; answers what went wrong, if anything.
    std::optional<QString> choose(qint64 pid, const QString& label);
    // The item's icon as it sends it (its largest picture), which a status area that paints
    // icons as they are shows unchanged; a null image when it sends none.
    QImage iconOf(qint64 pid);

public slots:
    void RegisterStatusNotifierItem(const QString& service, const QDBusMessage& message);
    void RegisterStatusNotifierHost(const QString& service);

signals:
    void StatusNotifierItemRegistered(const QString& service);
    void StatusNotifierItemUnregistered(const QString& service);
    void StatusNotifierHostRegistered();

private:
    bool m_started = false;
    QStringList m_items;
};

// The top-level window of a process whose title matches `titlePattern` (a regular expression),
// waiting up to `timeoutMs`; nothing when none shows.
std::optional<quint64> findWindow(qint64 pid, const QString& titlePattern, int timeoutMs);
// Whether the window is mapped (shown) now.
bool isWindowShown(quint64 window);
// The window that has the keyboard focus.
std::optional<quint64> focusedWindow();

// The screen frame of the control of a process named `name` with the role `role` (AT-SPI's role
// name, "push button" for one), searched in all its windows; nothing when there is none.
std::optional<QRect> controlFrame(qint64 pid, const QString& role, const QString& name);
// The same control's frame once it has shown and stopped moving (a window that swings open
// reports its controls where they are mid-swing), waiting up to `timeoutMs`; nothing when it
// never shows or never settles.
std::optional<QRect> settledControlFrame(
    qint64 pid, const QString& role, const QString& name, int timeoutMs);
// The name of the first control with `role` whose name starts with `prefix`, or nothing.
std::optional<QString> controlName(qint64 pid, const QString& role, const QString& prefix);

// Clicks the middle of a screen rectangle with the mouse.
bool clickAt(const QRect& frame);
// Types keys as xdotool names them ("space", "alt+F4"). xdotool lets go of the modifiers before
// the key.
bool typeKeys(const QString& keys);
// Plays a chord as people do: the modifiers down, the key pressed and released, the modifiers up.
bool playChord(const QStringList& modifiers, const QString& key);

// The window's picture as the screen shows it, saved for reviewers under the test output folder;
// answers the picture.
QImage saveWindowShot(quint64 window, const QString& name);
