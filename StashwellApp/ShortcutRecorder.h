#pragma once

#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>

class QKeyEvent;

// Listens for one new global shortcut and judges each key press: a combination needs Ctrl, Alt
// or Super; Alt+Space belongs to the dictation program and Ctrl alone with C, V, Q or W to
// Copy, Paste, Quit and Close. A refusal only changes `note` and keeps listening; an accepted
// combination or Escape (or Cancel) ends the recording, after which every key is ignored.
// Keys are judged in the stored terms (Mac key codes, Carbon masks) so the result can be
// registered and stored as it is. Main thread only.
class ShortcutRecorder : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString note READ note NOTIFY noteChanged)
    Q_PROPERTY(bool finished READ finished NOTIFY finishedChanged)
public:
    static constexpr const char* kInitialNote = "Use Ctrl, Alt or Super with a key.";

    // One key press in the stored terms.
    struct Press {
        std::uint32_t keyCode = 0;
        // Carbon bits: Command 0x100 (Ctrl here), Shift 0x200, Option 0x800 (Alt), Control
        // 0x1000 (Super).
        std::uint32_t modifiers = 0;
        bool isRepeat = false;
        // The key's character without modifiers, for keys outside the name table.
        QString characters;

        // A Qt key press of our window; nothing for a key this keyboard map cannot store.
        static std::optional<Press> fromQt(const QKeyEvent& event);
    };

    explicit ShortcutRecorder(
        QString initialNote = QString::fromUtf8(kInitialNote), QObject* parent = nullptr);

    QString note() const { return m_note; }
    bool finished() const { return m_finished; }

    // Judges one press; answers whether it was used (a press after the end is not).
    bool press(const Press& press);
    Q_INVOKABLE void cancel();

    // The name of a stored key code as the stored label writes it ("Space", "↩", "F5", ...).
    static QString keyLabel(std::uint32_t keyCode, const QString& characters);

    std::function<void(std::uint32_t keyCode, std::uint32_t modifiers, const QString& label)> onRecord
        = [](std::uint32_t, std::uint32_t, const QString&) {};
    std::function<void()> onCancel = [] {};

signals:
    void noteChanged();
    void finishedChanged();

protected:
    // Key presses of the window it is installed on.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void reject(const QString& message);
    void finish();

    QString m_note;
    bool m_finished = false;
};
