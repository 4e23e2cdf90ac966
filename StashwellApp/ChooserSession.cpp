/*
 * Drives one reusable panel through its showings, either latched, with the keyboard, or held
 * beside the wheel, where the pointer picks a row. A held run goes from beginHeldSession to
 * exposeHeld, then through pointer moves to a released row, a latch or a close. Row frames
 * reported by the view and the panel's own frame meet in reconcileChooserGeometry, which creates
 * or updates the held selection session. Each showing gets a new generation id, and late callbacks
 * compare it before they touch any state. The links tell the owner about each stage.
 */
#include "StashwellApp/ChooserSession.h"

#include "Platform/Clock.h"
#include "Platform/InputState.h"
#include "Platform/ScreenSpace.h"
#include "StashwellApp/ChooserKeys.h"
#include "StashwellApp/ChooserPanel.h"
#include "StashwellApp/ChooserPlacement.h"
#include "StashwellApp/ChooserRoot.h"
#include "StashwellApp/ClipAppModel.h"
#include "StashwellApp/ScreenLookup.h"

#include <QLoggingCategory>
#include <QPointer>

namespace Stashwell {

Q_DECLARE_LOGGING_CATEGORY(lcApp)
using Platform::ScreenSpace::flipped;

ChooserSession::ChooserSession(const AppServices& services, ClipAppModel& model, Links links)
    : m_services(services)
    , m_model(model)
    , m_links(std::move(links))
    , m_chooserRoot(std::make_unique<ChooserRoot>(model, *this))
{
}

ChooserSession::~ChooserSession()
{
    // m_chooser only points at the panel that m_panel owns, so it is cleared first. The panel is
    // destroyed here, while the root it was built on still exists.
    m_chooser = nullptr;
    m_panel.reset();
}

bool ChooserSession::isOpen() const
{
    // The panel itself outlives each showing; m_chooser is set only while one is in progress, so
    // both the pointer and the visibility count.
    return m_chooser && m_chooser->isVisible();
}

ChooserPanel* ChooserSession::ensurePanel()
{
    // Made soon after start, or here if the chooser is wanted before that.
    if (!m_panel && m_services.makeChooserPanel) {
        m_panel = m_services.makeChooserPanel(*m_chooserRoot);
        if (m_panel) {
            QPointer<ChooserSession> self(this);
            // Once the session is gone the callback answers false, and the key goes on to the
            // panel.
            m_panel->onKey = [self](std::uint32_t keyCode, bool shift) {
                return self && self->handleKey(keyCode, shift);
            };
            m_panel->onFittingSizeChanged = [self] {
                if (self)
                    self->fitChooserToContent();
            };
        }
    }
    return m_panel.get();
}

void ChooserSession::rehearse()
{
    // Does nothing before the store is open or while a chooser is showing. The flag is set only
    // after these checks pass, so a call that came too early can be repeated, while a successful
    // one is not.
    if (m_rehearsed || !m_model.store() || !ensurePanel() || m_chooser)
        return;
    m_rehearsed = true;
    // The list as a latched opening shows it: its rows are made in this turn, laid out in the next.
    m_model.setMode(ClipChooserMode::latched);
    m_model.setQuery(QString());
    m_model.refresh();
    QPointer<ChooserSession> self(this);
    QMetaObject::invokeMethod(
        this,
        [self] {
            // An opening may have come between the two turns, and laying the panel out at another
            // size would then disturb a chooser in use.
            if (!self || self->m_chooser || !self->m_panel)
                return;
            const QList<ScreenArea> screens = self->m_services.screens();
            if (screens.isEmpty())
                return;
            const ScreenArea& screen = screens.constFirst();
            if (const auto frame = self->panelFrame(screens, screen, screen.visibleFrame.center(), false))
                self->m_panel->rehearse(*frame);
        },
        Qt::QueuedConnection);
}

// Needs m_panel to exist, because the content's height is asked of it. The anchor and the visible
// frame are flipped into the placement's coordinates and the result is flipped back with the same
// screen height; mixing heights would shift the panel vertically.
std::optional<QRectF> ChooserSession::panelFrame(
    const QList<ScreenArea>& screens, const ScreenArea& screen, QPointF anchor, bool held) const
{
    // Placed in the placement's coordinates (y upward from the first screen's foot).
    const qreal height = firstScreenHeight(screens);
    const std::optional<QRectF> frame = ChooserPlacement::panelFrame(flipped(anchor, height),
        flipped(screen.visibleFrame, height), m_panel->fittingSize().height(), held, m_links.wheelDiameter());
    return frame ? std::optional<QRectF>(flipped(*frame, height)) : std::nullopt;
}

// The panel stays alive but no longer calls back into the session.
void ChooserSession::detachPanel()
{
    if (m_panel) {
        m_panel->onKey = nullptr;
        m_panel->onFittingSizeChanged = nullptr;
    }
}

void ChooserSession::openChooser()
{
    m_links.opening();
    m_held = false;
    remoteSession = false;
    m_anchor = m_services.input.pointerLocation();
    m_model.setMode(ClipChooserMode::latched);
    m_model.setQuery(QString());
    m_model.refresh();
    // Cleared after the refresh, so that a latched opening starts with no row selected and the
    // first Down key goes to the first row.
    m_model.setSelectedID(std::nullopt);
    m_model.setKeyboardScrollID(std::nullopt);
    showPanel(m_anchor, false);
}

// Only records where the hold began; nothing is shown until exposeHeld. With m_browsing false,
// frame reports that arrive in the meantime build no selection session.
void ChooserSession::beginHeldSession(const QUuid& session, QPointF anchor)
{
    m_held = true;
    m_browsing = false;
    m_sessionID = session;
    m_anchor = anchor;
    m_point = anchor;
    m_rowFrames.clear();
    m_session.reset();
}

// Resets everything that belongs to the previous showing before it looks for a place. When no
// screen or no room is found, m_chooser therefore stays null and isOpen answers false.
void ChooserSession::showPanel(QPointF anchor, bool held)
{
    if (!ensurePanel()) {
        qCWarning(lcApp) << "The chooser could not be made; it is not shown";
        return;
    }
    // Every showing is a new build: frames and callbacks of an earlier one no longer count.
    if (m_chooser)
        m_chooser->orderOut();
    m_chooser = nullptr;
    // The callbacks below capture this id. A report or a delayed layout from an earlier showing
    // finds a different one and is ignored.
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
    QPointer<ChooserSession> self(this);
    m_chooserRoot->onFrames = [self, generation](const QHash<QString, QRectF>& frames) {
        if (!self || self->m_chooserGeneration != generation)
            return;
        self->m_rowFrames = frames;
        self->reconcileChooserGeometry();
    };

    const QList<ScreenArea> screens = m_services.screens();
    const std::optional<ScreenArea> screen = screenAt(screens, anchor);
    if (!screen) {
        qCDebug(lcApp) << "No screen under" << anchor << "for the chooser; it is not shown";
        return;
    }
    const std::optional<QRectF> frame = panelFrame(screens, *screen, anchor, held);
    if (!frame) {
        // No room beside the wheel: the hold goes on without a chooser.
        qCDebug(lcApp) << "No room for the chooser at" << anchor << "; it is not shown";
        return;
    }
    panel.setFrame(*frame);
    qCDebug(lcApp) << "Showing the chooser" << (held ? "held" : "latched") << *frame;
    // Both members are set before the layout, since rows may report their frames during it and
    // reconcileChooserGeometry returns early without them.
    m_chooser = &panel;
    m_chooserLaidOut = true;
    panel.layoutNow();
    reconcileChooserGeometry();
    panel.orderFront();
    // No hold arms over an open chooser.
    m_links.pressDecisionChanged();
    // Once more after the window system has placed the panel and the list laid out its rows.
    m_deferredLayout = m_services.clock.singleShot(Platform::Duration::zero(), [self, generation] {
        if (!self || self->m_chooserGeneration != generation || !self->m_chooser)
            return;
        self->m_chooser->layoutNow();
        self->reconcileChooserGeometry();
    });
    // A held chooser leaves the keyboard with whoever has it.
    if (!held)
        panel.makeKey();
}

// Returns early until the first placement is done. The screen is looked up from the panel's
// present centre and not from the anchor, because a latched panel may have been moved since it
// opened.
void ChooserSession::fitChooserToContent()
{
    if (!m_chooser || !m_chooserLaidOut || !m_chooser->isVisible())
        return;
    const QRectF frame = m_chooser->frame();
    const QList<ScreenArea> screens = m_services.screens();
    const std::optional<ScreenArea> screen = screenAt(screens, frame.center());
    if (!screen)
        return;
    const qreal height = firstScreenHeight(screens);
    const QRectF fitted
        = flipped(ChooserPlacement::fittedFrame(flipped(frame, height), flipped(screen->visibleFrame, height),
                      m_chooser->fittingSize().height(), m_held),
            height);
    if (fitted == frame)
        return;
    qCDebug(lcApp) << "The chooser follows its content" << fitted;
    m_chooser->setFrame(fitted);
    reconcileChooserGeometry();
}

// The exposure point and m_browsing must be set before showPanel, which may build the selection
// session from them at once. The query and the saved filter are reset so that a hold does not
// start with the filter of an earlier opening.
void ChooserSession::exposeHeld(QPointF pointer)
{
    m_exposurePoint = pointer;
    m_browsing = true;
    m_model.setMode(ClipChooserMode::held);
    m_model.setSelectedID(std::nullopt);
    m_model.setQuery(QString());
    m_model.setShowSaved(false);
    m_model.refresh();
    showPanel(m_anchor + m_links.wheelOffset(), true);
    m_point = pointer;
    m_links.exposed();
}

// Runs after each row report, layout or change of frame, and may be repeated freely. It does
// nothing for a latched chooser, whose selection follows hover and keys.
void ChooserSession::reconcileChooserGeometry()
{
    if (!m_held || !m_browsing || !m_chooserLaidOut || !m_chooser || !m_sessionID)
        return;
    const QRectF body = m_chooser->frame();
    QHash<QString, QRectF> rows;
    for (auto it = m_rowFrames.constBegin(); it != m_rowFrames.constEnd(); ++it) {
        // Rows arrive relative to the panel and are moved to global coordinates, then cut to what
        // is visible. With the panel at y 200 and 400 high, a row at 380 that is 40 high covers
        // 580 to 620 and is cut to 580 to 600; a row scrolled fully out is dropped.
        const QRectF row = it.value().translated(body.topLeft()).intersected(body);
        if (!row.isEmpty())
            rows.insert(it.key(), row);
    }
    // The view has not said where its rows are yet; its report runs this again.
    if (!m_model.items().isEmpty() && rows.isEmpty())
        return;
    const QPointF centre = m_anchor + m_links.wheelOffset();
    const qreal side = ChooserPlacement::kWheelSquare;
    // Spans the panel, the square on the wheel's centre and the gap between them. With the centre
    // at x 400 and the panel starting at x 516, the area begins at 376.
    const QRectF envelope = body.united(QRectF(centre.x() - side / 2, centre.y() - side / 2, side, side));
    // The session is built once per showing, with the start points of the hold. Later calls
    // replace only the geometry, so a new row report does not restart the selection.
    if (!m_session)
        m_session.emplace(*m_sessionID, m_anchor, m_exposurePoint, rows, envelope);
    else
        m_session->updateGeometry(rows, envelope);
    m_model.setSelectedID(m_session->selected);
    const bool same = m_chooserBody && *m_chooserBody == body;
    m_chooserBody = body;
    // A remote session is told on the first pass and again only when the panel's frame has
    // changed; new row frames alone send nothing.
    if (remoteSession && !(m_chooserPrepared && same))
        m_links.prepared(*m_sessionID, body);
    m_chooserPrepared = true;
}

// Without a selection session, as when the chooser found no room, this clears the model's
// selection.
void ChooserSession::movePointer(QPointF pointer)
{
    if (m_session)
        m_session->move(pointer);
    const std::optional<QString> selected = m_session ? m_session->selected : std::nullopt;
    if (selected && selected != m_model.selectedID())
        qCDebug(lcApp) << "The held chooser selects a row at" << pointer;
    m_model.setSelectedID(selected);
}

// Answers nothing when no held chooser was laid out, so a release then picks no row.
std::optional<QString> ChooserSession::releasedRow()
{
    return m_session ? m_session->release(m_point) : std::nullopt;
}

void ChooserSession::latch()
{
    // Cleared before anything else, so that geometry passes set off by the refresh or the new
    // frame do not build a held session again.
    m_held = false;
    m_session.reset();
    m_model.setMode(ClipChooserMode::latched);
    m_model.refresh();
    if (!m_chooser) {
        // The hold may have had no room beside the wheel; a latched panel is centred on the anchor
        // and needs none.
        showPanel(m_anchor, false);
        return;
    }
    ChooserPanel& panel = *m_chooser;
    panel.setHeld(false);
    const QRectF frame = panel.frame();
    const QList<ScreenArea> screens = m_services.screens();
    if (const std::optional<ScreenArea> screen = screenAt(screens, frame.center())) {
        const qreal height = firstScreenHeight(screens);
        const QRectF latched = ChooserPlacement::latchedFrame(
            flipped(frame, height), flipped(screen->visibleFrame, height), panel.fittingSize().height());
        panel.setFrame(flipped(latched, height));
    }
    panel.makeKey();
    m_model.setSelectedID(std::nullopt);
}

// Also used by dismiss for a latched chooser. It leaves m_held and m_sessionID as they are, so a
// caller that ends the whole session must clear those itself.
void ChooserSession::closeHeldChooser()
{
    m_browsing = false;
    m_session.reset();
    m_chooserBody.reset();
    m_rowFrames.clear();
    m_chooserPrepared = false;
    m_chooserLaidOut = false;
    // A fresh id with no showing behind it turns away frame reports still on their way from the
    // closed panel.
    m_chooserGeneration = QUuid::createUuid();
    m_deferredLayout.reset();
    m_model.setSelectedID(std::nullopt);
    if (m_chooser)
        m_chooser->orderOut();
    m_chooser = nullptr;
    // With the chooser gone the next press may arm again.
    m_links.pressDecisionChanged();
}

// The owner hears of it twice: before the panel closes, while the session id is still set, and
// after all of it has been cleared.
void ChooserSession::dismiss()
{
    m_model.clearDeliveryFeedback();
    m_links.dismissing();
    m_held = false;
    closeHeldChooser();
    m_sessionID.reset();
    m_model.setSelectedID(std::nullopt);
    m_links.dismissed();
}

// Gathers what is on screen, lets ChooserKeys decide and carries out the answer. The result tells
// the panel whether the key is used up: an arrow key on an empty latched list changes nothing but
// still answers true.
bool ChooserSession::handleKey(std::uint32_t keyCode, bool shift)
{
    ChooserKeys::Situation situation;
    situation.chooserKey = m_chooser && m_chooser->isKey();
    situation.held = m_held;
    for (const ClipPresentation& row : m_model.items())
        situation.ids.append(row.id);
    situation.selectedID = m_model.selectedID();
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
        m_model.setSelectedID(action.id);
        // Set for keys only, so the list scrolls to a row reached by arrow; hovering changes the
        // selection without scrolling.
        m_model.setKeyboardScrollID(action.id);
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
