#pragma once

#include "StashwellApp/AppServices.h"
#include "StashwellApp/PasteTarget.h"
#include "StashwellCore/ClipSnapshot.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QUuid>
#include <functional>
#include <memory>
#include <optional>

class ClipAppModel;
class PasteDispatcher;
class ReactionController;
class ReactionRoot;
class ReactionStore;
class ReactionsPanel;
class ReactionsShortcut;
struct ReactionEmoji;
struct ReactionGIF;

namespace Family {
struct ClipboardEvent;
} // namespace Family

namespace Stashwell {

class PasteTargets;

// The reactions panel as the clipboard program shows it: its store, model, shortcut and window,
// where it opens and is remembered, which program it pastes into, the held preview beside a
// wheel, and the paste of a chosen emoji or GIF. What it needs of the chooser, the hold and the
// family comes through `Links`.
// Main thread only.
class ReactionsLink : public QObject {
public:
    struct Links {
        // Closes the chooser and the wheel (a held preview leaves the wheel on screen).
        std::function<void()> dismissChooser = [] {};
        // Whether presses may arm has changed: a panel in the way keeps them from arming.
        std::function<void()> pressDecisionChanged = [] {};
        // The screen a point lies on, or the first screen.
        std::function<std::optional<ScreenArea>(QPointF)> screenAt
            = [](QPointF) { return std::optional<ScreenArea>(); };
        // The wheel's size, which a panel beside it keeps clear of.
        std::function<qreal()> wheelDiameter = [] { return qreal(0); };
        // Whether the desktop is usable (awake, on screen, unlocked).
        std::function<bool()> usable = [] { return true; };
        // The offer changed: a wheel open now was drawn with or without the reactions petal.
        std::function<void()> offerChanged = [] {};
        // Whether reactions are offered, told at every check.
        std::function<void(bool available)> announce = [](bool) {};
        // A preview session is refused; a preview's panel bounds go to the session's owner.
        std::function<void(const QUuid& session)> cancelSession = [](const QUuid&) {};
        std::function<void(const QUuid& session, const QRectF& bounds)> prepared
            = [](const QUuid&, const QRectF&) {};
        // Whether `session` is a preview of this program's own wheel, whose frames go to nobody.
        std::function<bool(const QUuid& session)> isLocalSession = [](const QUuid&) { return false; };
        // Puts a clip on the pasteboard; answers why it could not.
        std::function<std::optional<QString>(const ClipSnapshot&)> write
            = [](const ClipSnapshot&) { return std::nullopt; };
    };

    ReactionsLink(const AppServices& services, const AppOptions& options, ClipAppModel& model,
        PasteDispatcher& paste, PasteTargets& targets, Links links);
    ~ReactionsLink() override;

    // Opens the store and readies the model, the shortcut and the watches; answers whether the
    // reactions can be offered at all (their ports are there and the store opened).
    bool open();

    // The shortcut and the menu: closes a visible panel, else opens a persistent one at the
    // pointer for the program in front.
    void toggle();
    // Opens a new panel at `point` (global top-left) that pastes into `destination`. A held
    // preview stands beside a wheel: the pointer passes through it, it never takes the keyboard
    // and leaves the wheel on screen; `configurePreview` runs once the model is open and held,
    // before the panel is placed and shown.
    void show(QPointF point, const std::optional<PasteTarget>& destination, bool persistent,
        bool heldPreview = false, const std::function<void()>& configurePreview = {});
    void dismiss();
    void clampToDisplay();
    // Whether reactions are offered now (the setting on, awake, the session on screen and
    // unlocked); announced through `Links::announce` at every call.
    void syncAvailability();
    // One step of a hold on a wheel's reactions petal, from this program's wheel (a session of
    // its own) or from another program's wheel through the family link. Points are global
    // top-left.
    //   prepare (point: the wheel's centre, targetPID: the program that was in front): shows the
    //     panel held beside the wheel for that program. With reactions switched off or no
    //     program to paste into, the session is refused through `cancelSession` instead.
    //     While the preview runs, every report of the panel's item frames sends the panel's
    //     bounds through `prepared` (not for the local session).
    //   move (point: the pointer): the item under the pointer is highlighted, or none.
    //   release (point: the pointer): the highlighted item is chosen when the release point is
    //     still on it (then pasted as any choice is); otherwise a release on the left half of the
    //     wheel's disc keeps the panel open as an ordinary panel with the keyboard, and anywhere
    //     else closes it.
    //   cancel: closes the panel.
    // Steps of any other session than the one being previewed change nothing.
    void receivePreview(const Family::ClipboardEvent& event);
    const std::optional<QUuid>& previewSession() const { return m_previewSession; }
    // Every mouse press of the session while a panel shows, wherever it lands (the press watch
    // tells it, whichever program holds the pointer); the pointer's place decides. A press outside
    // a persistent panel makes the program clicked the panel's destination once it has come to the
    // front; outside a transient or held panel it closes the panel.
    void pointerPressed();
    // Another window became the active one: a persistent panel pastes into its program from now
    // on (a choice on its way is dropped); a transient or held panel closes.
    void activationChanged();
    // A choice still on its way (a GIF downloading) is dropped.
    void cancelPendingSelection();

    ReactionController* controller() const { return m_controller.get(); }
    ReactionsShortcut* shortcut() const { return m_shortcut.get(); }
    ReactionsPanel* panel() const { return m_panel; }
    ReactionRoot* root() const { return m_root.get(); }
    const std::optional<PasteTarget>& destination() const { return m_destination; }
    bool isAvailable() const { return m_wasEnabled; }
    // The reactions file turned out unusable when it was read: the reactions are withdrawn.
    bool refused() const;
    // Whether the panel's window is on screen.
    bool isShowing() const;
    // A persistent panel stays beside the user's work; any other one on screen is in the way.
    bool isInTheWay() const;
    bool isPersistent() const;

private:
    ReactionsPanel* ensurePanel();
    void paste(const ClipSnapshot& snapshot, const std::optional<ReactionEmoji>& emoji,
        const std::optional<ReactionGIF>& gif);
    void pasteFinished(const ClipSnapshot& snapshot, const std::optional<ReactionEmoji>& emoji,
        const std::optional<ReactionGIF>& gif, const PasteTarget& destination, const QString& outcome);
    // Records a pasted reaction in the clipboard history while capture is on.
    void recordInHistory(const ClipSnapshot& snapshot, const std::optional<ReactionEmoji>& emoji,
        const std::optional<ReactionGIF>& gif, const QDateTime& now);
    // The destination becomes `destination` at once; a field not yet asked for is read on the
    // accessibility queue and joins unless another destination was taken meanwhile.
    void setDestination(std::optional<PasteTarget> destination);
    // The program in front, or, while this one is, the field chosen before if it still is one.
    void advanceDestination(const std::optional<PasteTarget>& current);
    std::optional<QPointF> storedOrigin(const ScreenArea& screen) const;
    void storeFrame();
    void previewFrames(const QUuid& session, const QHash<QString, QRectF>& frames);
    void releasePreview(QPointF point);
    // The user turned to another program: a transient or held panel closes (false); a
    // persistent one drops the choice on its way and is to take a new destination (true).
    bool leaveForAnotherProgram();

    AppServices m_services;
    AppOptions m_options;
    ClipAppModel& m_model;
    PasteDispatcher& m_paste;
    PasteTargets& m_targets;
    Links m_links;

    std::unique_ptr<ReactionStore> m_store;
    std::unique_ptr<ReactionController> m_controller;
    std::unique_ptr<ReactionsShortcut> m_shortcut;
    std::unique_ptr<ReactionRoot> m_root;
    std::unique_ptr<ReactionsPanel> m_window;
    ReactionsPanel* m_panel = nullptr;
    std::optional<PasteTarget> m_destination;
    // Moves on whenever the destination is set, so that a read answering late is dropped.
    quint64 m_destinationGeneration = 0;
    // The field chosen before is being read again; a choice made meanwhile waits for it.
    bool m_destinationPending = false;
    std::function<void()> m_afterDestination;
    QUuid m_generation = QUuid::createUuid();
    bool m_wasEnabled = false;
    std::optional<QUuid> m_previewSession;
    QPointF m_previewAnchor;
    QHash<QString, QRectF> m_previewFrames;
};

} // namespace Stashwell
