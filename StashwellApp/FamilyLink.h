#pragma once

#include "StashwellApp/AppServices.h"
#include "StashwellApp/PasteTarget.h"

#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QUuid>
#include <functional>
#include <memory>
#include <optional>

namespace Family {
struct ClipboardEvent;
class TovrenFamilyRuntime;
} // namespace Family

namespace Stashwell {

// The clipboard program's side of the family link: the mouse hold the broker grants and
// revokes, whether the screenshot program is there, a lost link, the reactions panel another
// program asks for, and the chooser sessions another program's wheel forwards here. What it does
// with them on this side comes through `Links`.
// Main thread only.
class FamilyLink : public QObject {
public:
    struct Links {
        // Whether the hold could be taken at all: accessibility trusted and a hold monitor made.
        std::function<bool()> canTakeHold = [] { return false; };
        // Watches the mouse for the hold (answers whether it could), or stops watching.
        std::function<bool()> startWatching = [] { return false; };
        std::function<void()> stopWatching = [] {};
        // Whether a hold is under way now.
        std::function<bool()> gestureActive = [] { return false; };
        // Whether presses may arm has changed with the hold coming or going.
        std::function<void()> pressDecisionChanged = [] {};
        // Closes the chooser, the wheel and what they showed.
        std::function<void()> dismiss = [] {};
        // Whether the reactions may show now, and their panel for a program another one names.
        std::function<bool()> reactionsWanted = [] { return false; };
        std::function<void(QPointF point, const std::optional<PasteTarget>& destination)> showReactions
            = [](QPointF, const std::optional<PasteTarget>&) {};
        // A step of a chooser session that another program's wheel forwards.
        std::function<void(const Family::ClipboardEvent&)> clipSession = [](const Family::ClipboardEvent&) {};
        // Forgets `session` when it is a reactions preview of this program's own wheel; answers
        // whether it was.
        std::function<bool(const QUuid& session)> forgetLocalSession = [](const QUuid&) { return false; };
    };

    FamilyLink(const AppServices& services, Links links);
    ~FamilyLink() override;

    // Makes the link, when the program has the family's ports; `start` then joins the family.
    void open();
    void start(bool reactionsAvailable);
    // The hold goes back to the family and the link ends.
    void stop();
    // Tells the family whether the hold may come here now.
    void setReady(bool ready);
    // A revoke parked during a gesture is answered once the gesture is over.
    void revokeAfterGesture();
    void requestScreenshot(QPointF anchor);
    // The session's owner hears that the pointer left its chooser.
    void cancelForwarded(const QUuid& session);

    // The link, when the program takes part (not in the demo, not without its ports).
    Family::TovrenFamilyRuntime* family() const { return m_family.get(); }
    bool ownsInput() const { return m_ownsInput; }
    bool shotReady() const { return m_shotReady; }
    bool revokeParked() const { return bool(m_pendingRevoke); }

    // A forwarded session's chooser frame goes to its owner through this.
    std::function<void(const QUuid& session, const QRectF& bounds)> clipboardPrepared
        = [](const QUuid&, const QRectF&) {};
    // Reactions availability for the family: told at every check, whether or not it changed.
    std::function<void(bool available)> announceReactions = [](bool) {};
    // A forwarded session is refused (its owner's wheel hears of it).
    std::function<void(const QUuid& session)> cancelClipboard = [](const QUuid&) {};

private:
    bool grant();
    void revoke(std::function<void()> done);
    void giveInputBack();

    AppServices m_services;
    Links m_links;
    std::unique_ptr<Family::TovrenFamilyRuntime> m_family;
    bool m_ownsInput = false;
    bool m_shotReady = false;
    // A revoke that came during a gesture, answered when the gesture is over.
    std::function<void()> m_pendingRevoke;
};

} // namespace Stashwell
