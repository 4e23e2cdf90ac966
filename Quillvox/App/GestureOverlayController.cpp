/*
 * Turns a press, hold, move and release into one chosen wheel action, showing a progress ring
 * first and then the wheel. begin() stores the press and its policy, showRing() draws until arm(),
 * move() and release() keep m_selection current, and commit() passes the choice on and closes
 * through cancel(). Two actions open a separate chooser instead, and while m_choosingClipboard is
 * set the pointer may leave the wheel for it. Pointer positions have y growing downwards, screens
 * and panel frames upwards, so the code flips between them. The presentation and its view are kept
 * between holds.
 */
#include "Quillvox/App/GestureOverlayController.h"

#include "Family/FamilyChooserGeometry.h"
#include "Family/Wheel/FamilyWheelPanel.h"
#include "Family/Wheel/WheelPresentation.h"
#include "Family/Wheel/WheelSoundFeedback.h"
#include "Platform/MainThread.h"
#include "Platform/ScreenSpace.h"
#include "Quillvox/Design/ClayColor.h"

#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <cmath>

namespace Quillvox {

using Region = FamilyWheelPolicy::Region;

namespace {

// These actions open a chooser as soon as the pointer enters their petal, rather than waiting for
// the release.
bool isChooserAction(FamilyWheelAction action)
{
    return action == FamilyWheelAction::clipboard || action == FamilyWheelAction::reactions;
}

// Every screen is flipped about the height of the first one, which puts them all in one shared
// space. normalized() keeps widths and heights from being negative after the flip.
QList<GestureOverlayController::Screen> desktopScreens()
{
    QList<GestureOverlayController::Screen> result;
    const qreal height = Platform::ScreenSpace::firstScreenHeight();
    for (QScreen* screen : QGuiApplication::screens())
        result.append({ Platform::ScreenSpace::flipped(QRectF(screen->geometry()), height).normalized(),
            Platform::ScreenSpace::flipped(QRectF(screen->availableGeometry()), height).normalized() });
    return result;
}

} // namespace

GestureOverlayController::GestureOverlayController(Platform::PanelWindows& panels, QQmlEngine& engine,
    Platform::CueSounds& sounds, Platform::TypedSettings& familySuite, Platform::Clock& clock,
    QObject* parent)
    : QObject(parent)
    , screens(desktopScreens)
    , firstScreenHeight([] { return double(Platform::ScreenSpace::firstScreenHeight()); })
    , m_sounds(std::make_unique<Family::WheelSoundFeedback>(sounds, familySuite))
    , m_panel(std::make_unique<Family::FamilyWheelPanel>(panels, engine, ClayColor::quillvoxViolet()))
    , m_clock(clock)
{
    m_panel->setTitle(QStringLiteral("Quillvox wheel"));
    // The wheel's view description is read once the program has started, not at the first press.
    QPointer<GestureOverlayController> self(this);
    // The guarded pointer turns the queued call into nothing if the controller is destroyed before
    // it runs.
    Platform::postTo(this, [self] {
        if (self)
            self->m_panel->warmUp();
    });
}

// Does nothing once a presentation exists, so it cannot replace the one a hold is using. The
// selection at zero displacement is a placeholder until begin() sets the real one.
void GestureOverlayController::prepareAhead(const Policy& policy)
{
    if (m_presentation)
        return;
    // The first hold finds its wheel built: its view is only told that hold's wheel.
    m_panel->reserve(
        FamilyChooserGeometry::wheelPanelSide(policy.preferences.diameter(), m_panel->devicePixelRatio()));
    m_presentation = std::make_unique<Family::WheelPresentation>(
        policy, policy.selection(QPointF(0, 0), std::nullopt), m_clock);
    prepareWhenWarm();
}

// begin() may replace the presentation while this waits, so the callback goes on only if its own
// is still the current one. The last test keeps a wheel that render() has built in the meantime.
void GestureOverlayController::prepareWhenWarm()
{
    QPointer<GestureOverlayController> self(this);
    m_panel->whenWarm(this, [self, presentation = QPointer<Family::WheelPresentation>(m_presentation.get())] {
        if (self && presentation && presentation == self->m_presentation.get()
            && !self->m_panel->hasPreparedWheel())
            self->m_panel->prepareWheel(*presentation);
    });
}

GestureOverlayController::~GestureOverlayController()
{
    // The wheel's view goes before the presentation it shows.
    m_panel->dropWheel();
}

Family::WheelRingState& GestureOverlayController::ringState()
{
    return m_panel->ringState();
}

double GestureOverlayController::diameter() const
{
    // Between holds there is no policy, and 210 stands in for its diameter.
    return m_policy ? m_policy->preferences.diameter() : 210;
}

// The wheel may be drawn away from the press, as near a screen edge: a press at (10, 500) with an
// offset of (110, 0) gives (120, 500).
QPointF GestureOverlayController::drawnCentre() const
{
    return m_anchor + (m_policy ? m_policy->visualCenterOffset : QPointF());
}

void GestureOverlayController::begin(QPointF at, const Policy& policy)
{
    m_choosingClipboard = false;
    m_chooserBounds.reset();
    m_lastPointer = m_anchor = at;
    // Stored before diameter() is used below, which would otherwise answer with its fallback.
    m_policy = policy;
    m_selection = policy.selection(QPointF(0, 0), std::nullopt);
    m_didArm = false;
    m_panel->reserve(FamilyChooserGeometry::wheelPanelSide(diameter(), m_panel->devicePixelRatio()));
    if (m_presentation && m_panel->hasPreparedWheel()) {
        // The wheel's view is kept from one hold to the next: told this press's wheel, it is
        // ready before the ring's delay is over.
        m_presentation->setPolicy(policy);
        m_presentation->setSelection(m_selection);
        m_presentation->setChooserVisible(false);
    } else {
        // The first one is built during the ring's delay, so that opening it is only a swap; but
        // after the press has been answered, which the session's monitor waits for only briefly.
        m_panel->dropWheel();
        m_presentation = std::make_unique<Family::WheelPresentation>(policy, m_selection, m_clock);
        prepareWhenWarm();
    }
    // A ring left in the panel by an earlier hold is moved to the new press here, since showRing()
    // places only a ring it has just put in.
    if (m_panel->showsRing())
        place(Family::FamilyWheelPanel::kRingSide);
}

void GestureOverlayController::showRing(double progress)
{
    // After arm() the panel holds the wheel or is hidden, so a late progress tick must not bring
    // the ring back.
    if (m_didArm)
        return;
    m_panel->ringState().update(progress);
    if (!m_panel->showsRing()) {
        m_panel->showRing();
        place(Family::FamilyWheelPanel::kRingSide);
    }
    if (!m_panel->isOnScreen())
        m_panel->orderFront();
}

void GestureOverlayController::arm()
{
    // Set first, because place() chooses between the ring's and the wheel's position by it. The
    // frame then has to be set before updateVisualCenter() reads it, and the offset has to be
    // known before render() passes the policy on.
    m_didArm = true;
    if (!m_policy)
        return;
    if (!m_policy->soleReadyAction()) {
        place(FamilyChooserGeometry::wheelPanelSide(diameter(), m_panel->devicePixelRatio()));
        updateVisualCenter();
        render();
    } else {
        // One ready action needs no wheel: the release performs it.
        m_panel->orderOut();
    }
    m_sounds->play(QStringLiteral("arm"));
}

// Places a square of the given side at the press, on the screen that contains it or else on the
// first one. The ring is kept inside the visible area: with x from 0 to 1920 and a side of 100, a
// press at x = 10 gives min(10, 1870) = 10, then max(10, 50) = 50. Where the area is too narrow,
// the lower edge wins.
void GestureOverlayController::place(double size)
{
    const double height = firstScreenHeight();
    const QPointF press(m_anchor.x(), height - m_anchor.y());
    const QList<Screen> all = screens();
    if (all.isEmpty())
        return;
    const Screen* screen = &all.first();
    for (const Screen& candidate : all)
        if (candidate.frame.contains(press)) {
            screen = &candidate;
            break;
        }
    const QRectF visible = screen->visibleFrame;
    const double half = size / 2;
    QPointF centre;
    if (m_didArm) {
        centre = FamilyChooserGeometry::wheelCenter(press, visible, diameter());
    } else {
        centre.setX(std::max(std::min(press.x(), Platform::ScreenSpace::maxX(visible) - half),
            Platform::ScreenSpace::minX(visible) + half));
        centre.setY(std::max(std::min(press.y(), Platform::ScreenSpace::maxY(visible) - half),
            Platform::ScreenSpace::minY(visible) + half));
    }
    m_panel->setFrame(QRectF(centre.x() - half, centre.y() - half, size, size));
}

// Records how far the wheel's centre lies from the press, in pointer coordinates. With a first
// screen 1080 high, a press at (10, 500) and a frame centred on (120, 580), the offset is (120 -
// 10, (1080 - 580) - 500) = (110, 0).
void GestureOverlayController::updateVisualCenter()
{
    if (!m_policy)
        return;
    const QRectF frame = m_panel->frame();
    m_policy->visualCenterOffset = QPointF(
        frame.center().x() - m_anchor.x(), (firstScreenHeight() - frame.center().y()) - m_anchor.y());
}

void GestureOverlayController::render()
{
    if (!m_policy)
        return;
    // A wheel opened before its view was built (the hold is shorter than one turn of the event
    // loop) builds it now.
    if (m_presentation && !m_panel->hasPreparedWheel())
        m_panel->prepareWheel(*m_presentation);
    // Swaps the ring for the wheel once; later calls of render() only refresh the presentation.
    if (m_panel->hasPreparedWheel() && !m_panel->showsWheel())
        m_panel->showWheel();
    if (m_presentation) {
        m_presentation->setPolicy(*m_policy);
        m_presentation->setSelection(m_selection);
        m_presentation->setChooserVisible(m_choosingClipboard);
    } else {
        m_presentation = std::make_unique<Family::WheelPresentation>(*m_policy, m_selection, m_clock);
        m_presentation->setChooserVisible(m_choosingClipboard);
        m_panel->prepareWheel(*m_presentation);
        m_panel->showWheel();
    }
    if (!m_panel->isOnScreen())
        m_panel->orderFront();
}

// The flag is cleared before the callback, so a chooserClosed() or updateChooserBounds() that
// comes back from it is ignored. The caller sets the new selection.
void GestureOverlayController::endSession()
{
    m_choosingClipboard = false;
    m_chooserBounds.reset();
    onClipCancel();
}

// Keeps the chooser's petal selected while the pointer is elsewhere, and passes the pointer on to
// the chooser.
void GestureOverlayController::holdSession(QPointF pointer)
{
    m_selection
        = { m_previewAction, m_previewAction == FamilyWheelAction::reactions ? Region::west : Region::east };
    onClipMove(pointer);
}

void GestureOverlayController::move(QPointF to)
{
    // Movement during the ring's delay chooses nothing and is not remembered either.
    if (!m_didArm || !m_policy)
        return;
    m_lastPointer = to;
    const Region before = m_selection.region;
    const QPointF displacement = to - m_anchor;
    // Regions are worked out from the press, but the disc test needs the drawn centre: with an
    // offset of (110, 0), a pointer 60 to the right of the press is 50 to the left of the centre.
    const QPointF fromCentre = displacement - m_policy->visualCenterOffset;
    const double distance = std::hypot(fromCentre.x(), fromCentre.y());
    const double radius = diameter() / 2;

    if (const std::optional<FamilyWheelAction> sole = m_policy->soleReadyAction()) {
        // The wheel is hidden: the one ready action stays chosen wherever the pointer goes.
        m_selection = { *sole, Region::center };
    } else if (m_policy->rawSelection(displacement).region == Region::settingsCog) {
        // The cog is tested ahead of the open chooser, so reaching it closes the chooser.
        if (m_choosingClipboard)
            endSession();
        m_selection = { FamilyWheelAction::settings, Region::settingsCog };
        render();
    } else if (m_choosingClipboard) {
        if (distance > radius) {
            if (!m_chooserBounds) {
                // The chooser's frame is not known yet: keep the session, show nothing chosen.
                m_selection = { FamilyWheelAction::cancel, Region::outside };
                onClipMove(to);
            } else if (FamilyChooserGeometry::contains(to, drawnCentre(), diameter(), *m_chooserBounds)) {
                holdSession(to);
            } else {
                endSession();
                m_selection = { FamilyWheelAction::cancel, Region::outside };
            }
        } else {
            // Back inside the disc, the same petal keeps the chooser open and any other closes it.
            const Selection next = m_policy->selection(displacement, m_selection);
            if (next.action == m_previewAction) {
                holdSession(to);
            } else {
                endSession();
                m_selection = next;
            }
        }
        render();
    } else {
        m_selection = m_policy->selection(displacement, m_selection);
        if (isChooserAction(m_selection.action)) {
            if (distance > radius) {
                // Beyond the wheel's own disc these petals are not entered.
                m_selection = { FamilyWheelAction::cancel, Region::outside };
            } else {
                // Set before the callback, as its last argument depends on it. A false answer
                // means no chooser opened, and the selection falls back to cancel. The chooser's
                // bounds come later, through updateChooserBounds().
                m_previewAction = m_selection.action;
                m_choosingClipboard
                    = onClipBegin(drawnCentre(), to, m_previewAction == FamilyWheelAction::reactions);
                m_chooserBounds.reset();
                if (!m_choosingClipboard)
                    m_selection = { FamilyWheelAction::cancel, Region::outside };
            }
        }
        render();
    }

    // Only a change of region makes a sound, so moving about within one petal stays silent.
    if (m_selection.region != before) {
        const char* sound = m_selection.action == FamilyWheelAction::cancel ? "cancel"
            : m_selection.region != Region::center                          ? "move"
                                                                            : "center";
        m_sounds->play(QString::fromLatin1(sound));
    }
}

// Only settles the final choice; commit() performs it. With a chooser open and the pointer beyond
// the disc, the petal stays selected, so that commit() ends in the chooser at m_lastPointer.
void GestureOverlayController::release(QPointF at)
{
    m_lastPointer = at;
    if (!m_policy)
        return;
    const QPointF displacement = at - m_anchor;
    const QPointF fromCentre = displacement - m_policy->visualCenterOffset;
    if (m_choosingClipboard && std::hypot(fromCentre.x(), fromCentre.y()) > diameter() / 2) {
        m_selection = { m_previewAction,
            m_previewAction == FamilyWheelAction::reactions ? Region::west : Region::east };
        return;
    }
    // A release where the press was keeps the choice of the last move (the hub at first).
    if (!m_choosingClipboard && std::hypot(displacement.x(), displacement.y()) < 1)
        return;
    m_selection = m_policy->selection(displacement, m_selection);
}

void GestureOverlayController::commit()
{
    if (!m_didArm || !m_policy) {
        cancel();
        return;
    }
    const QPointF anchor = m_anchor;
    // The flag is cleared before cancel(), which would otherwise send onClipCancel() for a chooser
    // that is about to receive its choice.
    if (m_choosingClipboard && m_selection.action == m_previewAction) {
        m_choosingClipboard = false;
        cancel();
        onClipEnd(m_lastPointer);
        return;
    }
    // Worked out before cancel() drops the policy. A hold without any movement still has the
    // starting selection, so the sole ready action takes precedence over it.
    const FamilyWheelAction action
        = m_choosingClipboard ? m_selection.action : m_policy->soleReadyAction().value_or(m_selection.action);
    cancel();
    onCommit(action, anchor);
}

// Callbacks come last, when the state is already reset. m_lastPointer is left alone, as commit()
// still reads it afterwards.
void GestureOverlayController::cancel()
{
    const bool wasChoosing = m_choosingClipboard;
    m_choosingClipboard = false;
    m_chooserBounds.reset();
    m_panel->orderOut();
    m_policy.reset();
    m_didArm = false;
    // The wheel's view stays, hidden, for the next hold.
    if (m_presentation)
        m_presentation->setChooserVisible(false);
    if (wasChoosing)
        onClipCancel();
}

void GestureOverlayController::updateChooserBounds(const QRectF& bounds)
{
    if (!m_choosingClipboard)
        return;
    m_chooserBounds = bounds;
    // Replays the last pointer position, because a move made before the bounds were known selected
    // nothing.
    move(m_lastPointer);
}

// Called when the chooser has gone by itself, so no onClipCancel() is sent back; the hold goes on
// with nothing chosen.
void GestureOverlayController::chooserClosed()
{
    if (!m_choosingClipboard)
        return;
    m_choosingClipboard = false;
    m_chooserBounds.reset();
    m_selection = { FamilyWheelAction::cancel, Region::outside };
    render();
}

} // namespace Quillvox
