/*
 * Places, opens, follows and closes the chooser panel, both latched (opened to stay, takes the
 * keyboard) and held (shown beside the wheel during a mouse hold). A held run goes
 * beginHeldSession, exposeHeld, showPanel; after that, row frames reported by the view and every
 * change of the panel's frame pass through reconcileChooserGeometry, which feeds the session that
 * picks the selected row. Each showing has its own generation, so late reports and the deferred
 * layout of an earlier one are ignored. Panel geometry is flipped by the first screen's height on
 * the way into ChooserPlacement and flipped back on the way out.
 */
#include "Platform/Clock.h"
#include "Platform/InputState.h"
#include "Platform/ScreenSpace.h"
#include "StashwellApp/AppController.h"
#include "StashwellApp/ChooserKeys.h"
#include "StashwellApp/ChooserPanel.h"
#include "StashwellApp/ChooserPlacement.h"
#include "StashwellApp/ChooserRoot.h"
#include "StashwellApp/ClipAppModel.h"
#include "StashwellApp/ReactionController.h"

#include <QLoggingCategory>

namespace Stashwell {

Q_DECLARE_LOGGING_CATEGORY(lcApp)
using Platform::ScreenSpace::flipped;

std::optional<ScreenArea> AppController::screenAt(QPointF point) const
{
    const QList<ScreenArea> screens = m_services.screens();
    if (screens.isEmpty())
        return std::nullopt;
    for (const ScreenArea& screen : screens) {
        // Half-open, so a point on the edge two screens share belongs to just one of them: with
        // screens from x 0 to 1440 and from 1440 on, x = 1440 is on the second.
        if (Platform::ScreenSpace::containsHalfOpen(screen.frame, point))
            return screen;
    }
    // Off every screen: the first screen, which is the main one here.
    return screens.first();
}

// Zero without screens; the callers here ask only after screenAt has found one.
qreal AppController::firstScreenHeight() const
{
    const QList<ScreenArea> screens = m_services.screens();
    return screens.isEmpty() ? 0 : screens.first().frame.height();
}

void AppController::openChooser()
{
    m_reactions->dismiss();
    // Taken before showPanel makes the panel key, while the user's program still has the keyboard.
    m_targets->take();
    m_held = false;
    remoteSession = false;
    m_anchor = m_services.input.pointerLocation();
    m_model->setMode(ClipChooserMode::latched);
    m_model->setQuery(QString());
    m_model->refresh();
    m_model->setSelectedID(std::nullopt);
    m_model->setKeyboardScrollID(std::nullopt);
    showPanel(m_anchor, false);
}

// Only records the session; nothing is shown until exposeHeld. With m_browsing false,
// reconcileChooserGeometry does nothing in between.
void AppController::beginHeldSession(const QUuid& session, QPointF anchor)
{
    m_held = true;
    m_browsing = false;
    m_sessionID = session;
    m_anchor = anchor;
    m_point = anchor;
    m_rowFrames.clear();
    m_session.reset();
}

// Leaves m_chooser null on each early return after the old panel is ordered out, so callers must
// not count on a chooser being open afterwards.
void AppController::showPanel(QPointF anchor, bool held)
{
    if (!ensurePanel())
        return;
    // Every showing is a new build: frames and callbacks of an earlier one no longer count.
    if (m_chooser)
        m_chooser->orderOut();
    m_chooser = nullptr;
    const QUuid generation = QUuid::createUuid();
    m_chooserGeneration = generation;
    m_chooserLaidOut = false;
    m_chooserPrepared = false;
    m_chooserBody.reset();
    m_rowFrames.clear();
    m_session.reset();
    m_deferredLayout.reset();

    ChooserPanel& panel = *m_panel;
    panel.setHeld(held);
    QPointer<AppController> self(this);
    // Installed before layoutNow, so frames reported during that layout already carry this
    // generation.
    m_chooserRoot->onFrames = [self, generation](const QHash<QString, QRectF>& frames) {
        if (!self || self->m_chooserGeneration != generation)
            return;
        self->m_rowFrames = frames;
        self->reconcileChooserGeometry();
    };

    const std::optional<ScreenArea> screen = screenAt(anchor);
    if (!screen)
        return;
    const qreal height = firstScreenHeight();
    const QRectF visible = flipped(screen->visibleFrame, height);
    const std::optional<QRectF> frame = ChooserPlacement::panelFrame(
        flipped(anchor, height), visible, panel.fittingSize().height(), held, wheelDiameter);
    if (!frame)
        return; // no room beside the wheel: the hold goes on without a chooser
    panel.setFrame(flipped(*frame, height));
    qCDebug(lcApp) << "Showing the chooser" << (held ? "held" : "latched") << flipped(*frame, height);
    // Set together with m_chooserLaidOut before the layout: reconcileChooserGeometry ignores
    // reports until both hold.
    m_chooser = &panel;
    m_chooserLaidOut = true;
    panel.layoutNow();
    reconcileChooserGeometry();
    panel.orderFront();
    // No hold arms over an open chooser.
    pressDecisionChanged();
    // Once more after the window system has placed the panel and the list laid out its rows.
    m_deferredLayout = m_services.clock.singleShot(Platform::Duration::zero(), [self, generation] {
        if (!self || self->m_chooserGeneration != generation || !self->m_chooser)
            return;
        self->m_chooser->layoutNow();
        self->reconcileChooserGeometry();
    });
    // A held chooser leaves the keyboard with the program the user is working in.
    if (!held)
        panel.makeKey();
}

void AppController::fitChooserToContent()
{
    if (!m_chooser || !m_chooserLaidOut || !m_chooser->isVisible())
        return;
    const QRectF frame = m_chooser->frame();
    const std::optional<ScreenArea> screen = screenAt(frame.center());
    if (!screen)
        return;
    const qreal height = firstScreenHeight();
    const QRectF fitted
        = flipped(ChooserPlacement::fittedFrame(flipped(frame, height), flipped(screen->visibleFrame, height),
                      m_chooser->fittingSize().height(), m_held),
            height);
    // Stops here when the size already fits, so a repeated call moves nothing and reports nothing.
    if (fitted == frame)
        return;
    qCDebug(lcApp) << "The chooser follows its content" << fitted;
    m_chooser->setFrame(fitted);
    reconcileChooserGeometry();
}

void AppController::exposeHeld(QPointF pointer)
{
    // The exposure point and m_browsing must be set before showPanel, whose first reconcile may
    // build the session from them.
    m_exposurePoint = pointer;
    m_browsing = true;
    m_model->setMode(ClipChooserMode::held);
    m_model->setSelectedID(std::nullopt);
    m_model->setQuery(QString());
    m_model->setShowSaved(false);
    m_model->refresh();
    showPanel(m_anchor + visualCenterOffset, true);
    m_point = pointer;
    // The wheel shows that the chooser is beside it.
    renderWheel();
}

// Brings the held session up to date with where the panel and its rows are now. Safe to repeat:
// the first complete run creates the session, later ones only replace its geometry and keep its
// progress.
void AppController::reconcileChooserGeometry()
{
    if (!m_held || !m_browsing || !m_chooserLaidOut || !m_chooser || !m_sessionID)
        return;
    const QRectF body = m_chooser->frame();
    QHash<QString, QRectF> rows;
    for (auto it = m_rowFrames.constBegin(); it != m_rowFrames.constEnd(); ++it) {
        // Rows arrive relative to the panel and are cut to its visible part. With a body at (100,
        // 200) sized 300 by 400, a row at (0, 380) sized 300 by 40 becomes (100, 580) sized 300 by
        // 20; one at y = 400 lies wholly outside and is dropped.
        const QRectF row = it.value().translated(body.topLeft()).intersected(body);
        if (!row.isEmpty())
            rows.insert(it.key(), row);
    }
    // The view has not said where its rows are yet; its report runs this again.
    if (!m_model->items().isEmpty() && rows.isEmpty())
        return;
    const QPointF centre = m_anchor + visualCenterOffset;
    const qreal side = ChooserPlacement::kWheelSquare;
    // The smallest rectangle holding both the panel and the wheel's square, so the gap between
    // them counts as inside.
    const QRectF envelope = body.united(QRectF(centre.x() - side / 2, centre.y() - side / 2, side, side));
    if (!m_session)
        m_session.emplace(*m_sessionID, m_anchor, m_exposurePoint, rows, envelope);
    else
        m_session->updateGeometry(rows, envelope);
    m_model->setSelectedID(m_session->selected);
    const bool same = m_chooserBody && *m_chooserBody == body;
    m_chooserBody = body;
    // The wheel's owner hears once per showing and again whenever the panel's frame changes, not
    // at each row report.
    if (remoteSession && !(m_chooserPrepared && same))
        clipboardPrepared(*m_sessionID, body);
    m_chooserPrepared = true;
}

// Turns a held chooser into a latched one, keeping the open panel and adjusting its frame rather
// than building a new one. Clearing m_held first makes later row reports leave the selection
// alone.
void AppController::latch()
{
    m_held = false;
    m_session.reset();
    m_model->setMode(ClipChooserMode::latched);
    m_model->refresh();
    if (!m_chooser) {
        showPanel(m_anchor, false);
        return;
    }
    ChooserPanel& panel = *m_chooser;
    panel.setHeld(false);
    const QRectF frame = panel.frame();
    if (const std::optional<ScreenArea> screen = screenAt(frame.center())) {
        const qreal height = firstScreenHeight();
        const QRectF latched = ChooserPlacement::latchedFrame(
            flipped(frame, height), flipped(screen->visibleFrame, height), panel.fittingSize().height());
        panel.setFrame(flipped(latched, height));
    }
    panel.makeKey();
    m_model->setSelectedID(std::nullopt);
}

// Closes the panel in either mode, but leaves m_held and m_sessionID to dismiss.
void AppController::closeHeldChooser()
{
    m_browsing = false;
    m_session.reset();
    m_chooserBody.reset();
    m_rowFrames.clear();
    m_chooserPrepared = false;
    m_chooserLaidOut = false;
    // A fresh generation without a showing: reports still on their way from the closed panel match
    // nothing.
    m_chooserGeneration = QUuid::createUuid();
    m_deferredLayout.reset();
    m_model->setSelectedID(std::nullopt);
    if (m_chooser)
        m_chooser->orderOut();
    m_chooser = nullptr;
    // With the chooser gone the next press may arm again.
    pressDecisionChanged();
}

void AppController::dismiss()
{
    m_model->clearDeliveryFeedback();
    // A paste that has not written yet is voided.
    m_pasteFlow->cancel();
    // A persistent reactions panel stays while the desktop is usable; any other closes.
    const bool keepReactions = m_reactions->isPersistent() && m_presence.usable();
    if (!keepReactions)
        m_reactions->dismiss();
    m_held = false;
    closeHeldChooser();
    m_sessionID.reset();
    m_model->setSelectedID(std::nullopt);
    closeWheel();
}

// Gathers the chooser's state, lets ChooserKeys decide and carries the decision out. The result
// tells the caller whether the key is used up, even when nothing was done here.
bool AppController::handleKey(std::uint32_t keyCode, bool shift)
{
    ChooserKeys::Situation situation;
    situation.chooserKey = m_chooser && m_chooser->isKey();
    situation.held = m_held;
    // Unavailable rows are included; choose turns them down itself.
    for (const ClipPresentation& row : m_model->items())
        situation.ids.append(row.id);
    situation.selectedID = m_model->selectedID();
    situation.editingText = m_chooser && m_chooser->isEditingText();
    situation.canPreview = canShowDetail();
    const ChooserKeys::Action action = ChooserKeys::decide(keyCode, shift, situation);
    using Kind = ChooserKeys::Action::Kind;
    switch (action.kind) {
    case Kind::pass:
    case Kind::swallow:
    case Kind::dismissReactions:
        break;
    case Kind::dismiss:
        dismiss();
        break;
    case Kind::select:
        m_model->setSelectedID(action.id);
        // Only a move by key names a row to scroll to; a selection taken from the held session
        // leaves this alone.
        m_model->setKeyboardScrollID(action.id);
        break;
    case Kind::choose:
        choose(action.id, action.plain);
        break;
    case Kind::preview:
        showDetail(action.id, false);
        break;
    }
    return action.swallows();
}

} // namespace Stashwell
