#pragma once

#include "StashwellApp/PasteTarget.h"

#include "Platform/Clock.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace Platform {
class InputState;
class KeySender;
class SerialQueue;
} // namespace Platform

// Pastes a chosen clip into the destination captured when the chooser opened: refuses when it
// cannot paste safely, brings the destination back, waits until the user's hands are off the
// mouse button and the modifier keys and the focus has settled, lets the caller write the
// pasteboard, checks once more, then sends Ctrl+V and reads the field back. One completion text
// per call. Emoji go the same way: the paste chord puts them into every editor of this desktop
// as typed text, so no program needs them written through accessibility instead.
//
// The dispatcher never writes or restores the pasteboard itself: `prepare` writes the clip,
// and it stays there afterwards so the user can always paste by hand.
class PasteDispatcher : public QObject {
    Q_OBJECT
public:
    PasteDispatcher(Platform::Accessibility& accessibility, Platform::Workspace& workspace,
                    Platform::InputState& input, Platform::KeySender& keys, Platform::Clock& clock,
                    QObject* parent = nullptr);
    ~PasteDispatcher() override;

    bool isBusy() const { return m_busy; }
    // Where the destination program is asked (its focus, its field's text); without a queue it is
    // asked at once, on the calling thread.
    void setQueue(std::shared_ptr<Platform::SerialQueue> queue);

    // `prepare` writes the pasteboard and answers false when it could not; `completion` gets the
    // one text for the user, on the main thread, exactly once.
    void paste(const std::optional<PasteTarget>& target, bool allowActivation,
               const std::optional<QString>& text, bool emoji, std::function<bool()> prepare,
               std::function<void(const QString&)> completion);

private:
    struct Procedure;
    // What one visit to the destination program found.
    struct Answers {
        bool trusted = false;
        std::optional<QString> failure;
        std::optional<QString> value;
    };
    // Asks the destination program (on the queue, when there is one) and goes on with `then` on
    // the main thread, unless the paste has ended meanwhile.
    void ask(std::function<Answers(Platform::Accessibility&, PasteTarget&)> question,
        std::function<void(const Answers&)> then);
    // Whether the focus is still where the target was taken.
    void checkFocus(std::function<void(std::optional<QString>)> then);
    void readValue(std::function<void(std::optional<QString>)> then);
    void startSettling();
    void settlePoll();
    bool inputIsIdle();
    void refuseBeforeWrite(std::optional<QString> reason);
    void writeAndRecheck();
    void recheckAfterWrite();
    void commandVRoute();
    void commandVPoll();
    void verifyCommandV(const std::optional<QString>& value);
    void finish(const QString& text);
    void schedule(void (PasteDispatcher::*step)());

    Platform::Accessibility& m_accessibility;
    Platform::Workspace& m_workspace;
    Platform::InputState& m_input;
    Platform::KeySender& m_keys;
    Platform::Clock& m_clock;
    bool m_busy = false;
    std::unique_ptr<Procedure> m_procedure;
    // Each paste's number: answers for an earlier one are dropped.
    quint64 m_serial = 0;
    std::shared_ptr<Platform::SerialQueue> m_queue;
};
