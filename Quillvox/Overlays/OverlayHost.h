#pragma once

#include "Quillvox/Overlays/OverlayPanel.h"

#include <QList>
#include <QObject>
#include <QPointF>
#include <QRectF>
#include <functional>
#include <memory>
#include <optional>

namespace Quillvox {

// A screen as the overlays place panels on it, in bottom-left screen space.
struct OverlayScreen {
    // A number that names the screen from one launch to the next; nothing when it has none.
    std::optional<quint32> number;
    QRectF frame;
    // Without the desktop's own panels and docks.
    QRectF visibleFrame;
};

// What the overlay coordinator needs of the desktop: panels to show its views in, the screens
// and the pointer, and whether animations should be left out. The program's host makes real
// windows; tests hand in one whose panels and screens they script.
class OverlayHost : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~OverlayHost() override = default;

    // A new panel showing the view of `kind` over `content`, its view model (nothing for the
    // hand-off and the outline); nothing when this host has no such view.
    virtual std::unique_ptr<OverlayPanel> makePanel(OverlayPanelKind kind, QObject* content) = 0;
    // In the desktop's order; the first is the main screen.
    virtual QList<OverlayScreen> screens() const = 0;
    // The pointer, in bottom-left screen space.
    virtual QPointF pointer() const = 0;
    // The Reduce Motion setting, read at the moment of use.
    virtual bool reduceMotion() const = 0;
    // While on, pointerMoved() reports every movement of the pointer anywhere on the desktop
    // (buttons up or down). Off at first: watching costs something while nobody needs it.
    virtual void watchPointer(bool on) { Q_UNUSED(on); }
    // Readies what makePanel() needs, one piece per turn of the event loop, so that the program
    // answers its callers between the pieces; `ready` runs once when all is ready (at once when
    // nothing needs readying), unless the host goes first. makePanel() works without it too.
    virtual void prepare(std::function<void()> ready) { ready(); }
    // Whether the overlays make their start-up panels one per turn of the event loop: each
    // costs a view of the real host, so that callers are answered between them. Scripted hosts
    // make theirs at once.
    virtual bool makesPanelsInTurns() const { return false; }
    // Whether the Thoughts panel has a taskbar entry, as the program's ordinary windows do; the
    // other panels never have one. Holds for a Thoughts panel made later too.
    virtual void setThoughtsShownInTaskbar(bool shown) { Q_UNUSED(shown); }

signals:
    // A screen came, went, or changed its size or visible area.
    void screensChanged();
    // The pointer moved, while it is watched.
    void pointerMoved();
};

} // namespace Quillvox
