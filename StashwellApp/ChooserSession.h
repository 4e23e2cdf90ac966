#pragma once

#include "StashwellApp/AppServices.h"
#include "StashwellApp/ChooserActions.h"
#include "StashwellApp/SelectionSession.h"

#include <QHash>
#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QUuid>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class ChooserPanel;
class ChooserRoot;
class ClipAppModel;

namespace Platform {
class Timer;
} // namespace Platform

namespace Stashwell {

// The chooser on screen and the session it serves: a latched chooser opened by the shortcut or
// the menu, or a held one beside a wheel (this program's own, or one that another program's wheel
// forwards). It owns the chooser's window, where its rows lie on screen, which row a held pointer
// selects, and the keys while it has the keyboard. Every showing is a new build with its own
// generation: frames and callbacks of an earlier one no longer count.
// Main thread only.
class ChooserSession : public QObject, public ChooserActions {
public:
    // What the chooser asks of the rest of the program.
    struct Links {
        // The chooser's rows and buttons: a paste, the preview window, the settings window.
        std::function<void(const QString& id, bool plain)> choose = [](const QString&, bool) {};
        std::function<void(const QString& id, bool editing)> showDetail = [](const QString&, bool) {};
        std::function<void()> showSettings = [] {};
        // A latched chooser is about to open: other panels go and the paste target is taken.
        std::function<void()> opening = [] {};
        // A dismissal closes, before the chooser, what the chooser's session started (a paste not
        // yet written, the reactions) and, after it, the wheel.
        std::function<void()> dismissing = [] {};
        std::function<void()> dismissed = [] {};
        // The held chooser has shown: the wheel shows that the chooser is beside it.
        std::function<void()> exposed = [] {};
        // Whether a press may arm changed with the chooser coming or going.
        std::function<void()> pressDecisionChanged = [] {};
        // A forwarded session's chooser frame goes to its owner.
        std::function<void(const QUuid& session, const QRectF& bounds)> prepared
            = [](const QUuid&, const QRectF&) {};
        // The wheel's size and where its drawn centre lies from the anchor.
        std::function<qreal()> wheelDiameter = [] { return qreal(0); };
        std::function<QPointF()> wheelOffset = [] { return QPointF(); };
    };

    ChooserSession(const AppServices& services, ClipAppModel& model, Links links);
    ~ChooserSession() override;

    // A latched chooser at the pointer, with a fresh list.
    void openChooser();
    // A held session begins at `anchor` (global top-left); its chooser shows with `exposeHeld`.
    void beginHeldSession(const QUuid& session, QPointF anchor);
    void showPanel(QPointF anchor, bool held);
    void exposeHeld(QPointF pointer);
    // The held chooser stays as a latched one.
    void latch();
    void reconcileChooserGeometry();
    // The held chooser goes; the session it served goes on.
    void closeHeldChooser();
    // Every key press while a panel of the program has the keyboard; answers whether it was used.
    bool handleKey(std::uint32_t keyCode, bool shift);
    // Made soon after start, so that the first opening is as fast as every later one.
    ChooserPanel* ensurePanel();
    // Once the history is open, the hidden panel is filled and laid out as a latched opening
    // would fill it, each step in a turn of its own, so that the first opening does not make its
    // rows. Once per run; never while the chooser shows.
    void rehearse();
    // The window stops calling in; at the program's stop.
    void detachPanel();

    // The pointer of a held session: where it is, and which row it selects or a release picks.
    void setPoint(QPointF point) { m_point = point; }
    void setAnchor(QPointF anchor) { m_anchor = anchor; }
    void movePointer(QPointF pointer);
    std::optional<QString> releasedRow();
    // The hold is over; the chooser may still be on screen until its choice is handled.
    void endHold() { m_held = false; }
    void endSession() { m_sessionID.reset(); }

    // ChooserActions
    void choose(const QString& id, bool plain) override { m_links.choose(id, plain); }
    void showDetail(const QString& id, bool editing) override { m_links.showDetail(id, editing); }
    void dismiss() override;
    void showSettings() override { m_links.showSettings(); }
    bool canShowDetail() const override { return bool(m_services.makeWindow); }
    bool canShowSettings() const override { return bool(m_services.makeWindow); }

    // The chooser's window while it is open, else nothing.
    ChooserPanel* chooser() const { return m_chooser; }
    bool isOpen() const;
    ChooserRoot& chooserRoot() const { return *m_chooserRoot; }
    bool isHeld() const { return m_held; }
    bool isBrowsing() const { return m_browsing; }
    QPointF anchor() const { return m_anchor; }
    QPointF point() const { return m_point; }
    const std::optional<SelectionSession>& session() const { return m_session; }
    const std::optional<QUuid>& sessionID() const { return m_sessionID; }
    const std::optional<QRectF>& chooserBody() const { return m_chooserBody; }
    QUuid chooserGeneration() const { return m_chooserGeneration; }

    // Whether the held chooser serves another program's session.
    bool remoteSession = false;

private:
    // The open chooser takes its content's new height.
    void fitChooserToContent();
    // Where the panel shows for a chooser opened at `anchor` on `screen` (desktop coordinates);
    // nothing when a held one has no room beside the wheel.
    std::optional<QRectF> panelFrame(
        const QList<ScreenArea>& screens, const ScreenArea& screen, QPointF anchor, bool held) const;

    AppServices m_services;
    ClipAppModel& m_model;
    Links m_links;
    std::unique_ptr<ChooserRoot> m_chooserRoot;
    std::unique_ptr<ChooserPanel> m_panel;
    std::unique_ptr<Platform::Timer> m_deferredLayout;

    ChooserPanel* m_chooser = nullptr;
    std::optional<SelectionSession> m_session;
    std::optional<QUuid> m_sessionID;
    QPointF m_anchor;
    QPointF m_point;
    QHash<QString, QRectF> m_rowFrames;
    QUuid m_chooserGeneration = QUuid::createUuid();
    bool m_chooserLaidOut = false;
    bool m_chooserPrepared = false;
    QPointF m_exposurePoint;
    std::optional<QRectF> m_chooserBody;
    bool m_held = false;
    bool m_browsing = false;
    bool m_rehearsed = false;
};

} // namespace Stashwell
