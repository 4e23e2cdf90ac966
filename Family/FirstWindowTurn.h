#pragma once

#include <QLockFile>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWindow>
#include <functional>
#include <memory>
#include <optional>

namespace Platform {
class Clock;
class Timer;
} // namespace Platform

namespace Family {

// On a new user's first start the family's programs come up together, and each greets the user
// with a window of its own (a welcome, the settings). Shown at once they would pile up in the
// middle of the screen, one hiding another; they take turns instead. A program shows its first
// window once it holds the family's turn, a lock file in the family's folder that it gives
// up when that window leaves the screen (or the program ends, when the system drops the lock);
// while another program holds it, it asks again twice a second.
class FirstWindowTurn : public QObject {
    Q_OBJECT
public:
    // `familyFolder`: the family's folder (nothing: the user's, as the family runtime has it).
    FirstWindowTurn(Platform::Clock& clock, std::optional<QString> familyFolder, QObject* parent = nullptr);
    ~FirstWindowTurn() override;

    // Runs `show` once this program holds the turn: at once when the turn is free. `show` shows
    // the window and answers it; the turn is given up when that window is hidden or closed (at
    // once when it answers none). A later call before its turn replaces the earlier one.
    void present(std::function<QWindow*()> show);
    // Whether `present` waits for another program's window.
    bool isWaiting() const { return m_retry != nullptr; }
    bool holds() const { return m_held; }

private:
    void tryNow();
    void release();

    Platform::Clock& m_clock;
    QString m_folder;
    QLockFile m_lock;
    bool m_held = false;
    std::function<QWindow*()> m_show;
    std::unique_ptr<Platform::Timer> m_retry;
    QMetaObject::Connection m_shown;
};

} // namespace Family
