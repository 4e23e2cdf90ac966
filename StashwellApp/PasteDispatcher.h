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

    // `prepare` writes the pasteboard and answers false when it could not; `completion` gets the
    // one text for the user, on the main thread, exactly once.
    void paste(const std::optional<PasteTarget>& target, bool allowActivation,
               const std::optional<QString>& text, bool emoji, std::function<bool()> prepare,
               std::function<void(const QString&)> completion);

private:
    struct Procedure;
    void settlePoll();
    bool inputIsIdle();
    void refuseBeforeWrite();
    void writeAndRecheck();
    void commandVRoute();
    void commandVPoll();
    void finish(const QString& text);
    void schedule(void (PasteDispatcher::*step)());

    Platform::Accessibility& m_accessibility;
    Platform::Workspace& m_workspace;
    Platform::InputState& m_input;
    Platform::KeySender& m_keys;
    Platform::Clock& m_clock;
    bool m_busy = false;
    std::unique_ptr<Procedure> m_procedure;
};
