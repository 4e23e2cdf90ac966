// Stored positions are fractions of the inset visible frame. A screen too small to have one
// (zero or negative width or height) never turns into a fraction, and a stored fraction or size
// that is zero or not a finite number is not a position at all: the default placement stands in
// for it, and nothing of it is written back.
#include "Quillvox/App/OverlayPlacement.h"

#include "Platform/Clock.h"
#include "Platform/ScreenSpace.h"
#include "Platform/TypedSettings.h"
#include "Quillvox/App/OverlayPanels.h"
#include "Quillvox/Models/AppModel.h"
#include "Quillvox/Overlays/RecorderGeometry.h"
#include "Quillvox/Overlays/RecorderPresentation.h"
#include "Quillvox/Overlays/RecorderSnapGeometry.h"
#include "Quillvox/Overlays/RecorderSnapState.h"
#include "Quillvox/Services/Settings/SettingsStore.h"
#include "Quillvox/Store/ThoughtStore.h"

#include <cmath>
#include <limits>

namespace Quillvox {

namespace {

namespace Space = Platform::ScreenSpace;

QString key(const char* name)
{
    return QString::fromLatin1(name);
}

// The size the snap targets are laid out for: the expanded recorder's width, twice its edge offset.
const QSizeF kSnapSize(RecorderGeometry::activeWidth, 2 * RecorderGeometry::edgeOffset);

// Distance from the pill point to the centre of the recall tab, added when the recorder opens up
// and subtracted when it opens down.
constexpr double kRecallGapActive = 123.3;
constexpr double kRecallGapIdle = 25.7;

// A stored fraction that can place something: a finite number other than zero.
std::optional<double> usableFraction(const std::optional<double>& value)
{
    if (!value || !std::isfinite(*value) || *value == 0)
        return std::nullopt;
    return value;
}

// Asked before anything is divided by the inset bounds. The inset takes 20 off each dimension, so
// a visible frame 20 wide leaves a width of 0 and one 15 wide leaves -5.
bool hasArea(const QRectF& bounds)
{
    return std::isfinite(bounds.width()) && std::isfinite(bounds.height()) && bounds.width() > 0
        && bounds.height() > 0;
}

// In screen space y grows upward: a rectangle's y is its bottom edge, and y plus height its top.
// The layout code below relies on this throughout.
QRectF united(const QRectF& a, const QRectF& b)
{
    const double left = std::min(Space::minX(a), Space::minX(b));
    const double bottom = std::min(Space::minY(a), Space::minY(b));
    const double right = std::max(Space::maxX(a), Space::maxX(b));
    const double top = std::max(Space::maxY(a), Space::maxY(b));
    return QRectF(left, bottom, right - left, top - bottom);
}

bool containsWhole(const QRectF& outer, const QRectF& inner)
{
    return Space::minX(inner) >= Space::minX(outer) && Space::maxX(inner) <= Space::maxX(outer)
        && Space::minY(inner) >= Space::minY(outer) && Space::maxY(inner) <= Space::maxY(outer);
}

} // namespace

OverlayPlacement::OverlayPlacement(Environment environment)
    : m_env(std::move(environment))
{
    m_trayAttached = m_env.defaults.boolValue(key(kThoughtsAttachedKey)).value_or(false);
    for (auto& state : m_snapStates)
        state = std::make_unique<RecorderSnapState>();
}

OverlayPlacement::~OverlayPlacement()
{
    // The markers' views refer to their states: the panels go first.
    m_snapPanels.clear();
    m_thoughtsSnapPanel.reset();
}

// Null for an index out of range, before the first pill drag has made the markers, and for a
// marker the host made no panel for.
OverlayPanel* OverlayPlacement::snapPanel(int index) const
{
    return index >= 0 && size_t(index) < m_snapPanels.size() ? m_snapPanels[size_t(index)].get() : nullptr;
}

QRectF OverlayPlacement::insetVisibleFrame(const OverlayScreen& screen)
{
    return screen.visibleFrame.adjusted(10, 10, -10, -10);
}

// --- screens ---

std::optional<OverlayScreen> OverlayPlacement::screenFor(const char* name) const
{
    const QList<OverlayScreen> screens = m_env.host.screens();
    if (screens.isEmpty())
        return std::nullopt;
    // The range is checked on the 64-bit value before it is narrowed. Otherwise a stored
    // 4294967297 would wrap to 1 and match screen number 1.
    const std::optional<qint64> stored = m_env.defaults.intValue(key(name));
    if (stored && *stored >= 0 && *stored <= std::numeric_limits<quint32>::max()) {
        for (const OverlayScreen& screen : screens)
            if (screen.number && *screen.number == quint32(*stored))
                return screen;
    }
    // A stored display that is not connected falls back to the first screen. The stored number is
    // left as it is, so the panel returns when that display does, unless it was placed elsewhere
    // meanwhile.
    return screens.first();
}

std::optional<OverlayScreen> OverlayPlacement::selectedScreen() const
{
    return screenFor(kOutboxDisplayKey);
}
std::optional<OverlayScreen> OverlayPlacement::recorderScreen() const
{
    return screenFor(kRecorderDisplayKey);
}

// Tests the full frame, not the visible one, so a point outside the visible area still finds its
// screen. It gives nothing when no screen holds the point, and the drags then fall back to the
// stored display.
std::optional<OverlayScreen> OverlayPlacement::screenContaining(QPointF point) const
{
    for (const OverlayScreen& screen : m_env.host.screens())
        if (Space::containsHalfOpen(screen.frame, point))
            return screen;
    return std::nullopt;
}

void OverlayPlacement::saveDisplay(const char* name, const OverlayScreen& screen)
{
    // A screen without a number leaves the display stored earlier in place.
    if (screen.number)
        m_env.defaults.setValue(key(name), qint64(*screen.number));
}

// --- start-up ---

void OverlayPlacement::loadThoughtsSizes()
{
    const int active = int(m_env.store.activeThoughts().size());
    // Room for one row per active thought, at least one and at most the number the settings allow.
    // Three thoughts with five allowed give 3 * 100 + 121 = 421, and an empty list gives 221.
    m_compactSize.setHeight(std::min(std::max(active, 1), m_env.settings.visibleThoughts()) * 100 + 121);
    for (const auto& [name, size] :
        { std::pair { "compact", &m_compactSize }, std::pair { "expanded", &m_expandedSize } }) {
        const auto width
            = m_env.defaults.doubleValue(QStringLiteral("thoughts.%1.width").arg(QLatin1String(name)));
        const auto height
            = m_env.defaults.doubleValue(QStringLiteral("thoughts.%1.height").arg(QLatin1String(name)));
        // A stored size counts only as a whole: if either value is missing or unusable, the size
        // set before stays.
        if (width && height && std::isfinite(*width) && std::isfinite(*height) && *width > 0 && *height > 0)
            *size = QSizeF(*width, *height);
    }
    // A Thoughts panel that was never placed starts attached to the recorder; one placed before
    // attaching existed stays where its user put it.
    if (!m_env.defaults.contains(key(kPlacementMigrationKey))) {
        // Worked out at start, so a damaged settings file is not replaced for it.
        if (!m_env.defaults.contains(key(kOutboxRelativeXKey))) {
            m_trayAttached = true;
            m_env.defaults.setDerivedValue(key(kThoughtsAttachedKey), true);
        }
        m_env.defaults.setDerivedValue(key(kPlacementMigrationKey), true);
    }
}

// --- layout ---

void OverlayPlacement::positionPanels(bool animateStack)
{
    // The pill is placed first, the recall tab from the pill, the receipt from the tab, and an
    // attached Thoughts panel beside pill and tab together, so the order of these steps matters.
    // During a pill drag the screen being dragged over stands in for the stored one, which is
    // written only at the drop.
    const std::optional<OverlayScreen> screen
        = m_draggingRecorderScreen ? m_draggingRecorderScreen : recorderScreen();
    const std::optional<OverlayScreen> thoughtsScreen = selectedScreen();
    if (!screen || !thoughtsScreen)
        return;
    const QRectF bounds = insetVisibleFrame(*screen);

    QString anchor = m_env.defaults.stringValue(key(kRecorderAnchorKey)).value_or(QStringLiteral("bottom"));
    QPointF normalized(0, 0);
    if (anchor == QStringLiteral("free")) {
        const auto x = usableFraction(m_env.defaults.doubleValue(key(kRecorderXKey)));
        const auto y = usableFraction(m_env.defaults.doubleValue(key(kRecorderYKey)));
        // Both fractions are needed. With only one usable, the pill docks at the bottom for this
        // layout and the stored values stay untouched.
        if (x && y)
            normalized = QPointF(*x, *y);
        else
            anchor = QStringLiteral("bottom");
    }
    m_pillPoint = RecorderGeometry::pill(anchor, normalized, bounds, m_recorderManualCenter);
    // The last direction goes into the choice, and the result is stored at once because
    // dragCluster() and the thought bubble read it from the presentation.
    const bool up = RecorderGeometry::opensUp(anchor, m_pillPoint.y(), bounds, m_env.presentation.opensUp());
    m_env.presentation.setOpensUp(up);
    const QRectF recorderFrame = RecorderGeometry::frame(m_pillPoint, m_env.recorderOpen(), up);
    if (m_env.panels.pill)
        m_env.panels.pill->setFrame(recorderFrame);

    // The recall tab beside the pill, farther while the recorder is open.
    const double gap = m_env.model.captureState().isActive() ? kRecallGapActive : kRecallGapIdle;
    // With an idle pill at y 100 that opens up, the tab's centre is at 125.7 and the tab spans
    // 111.2 to 140.2. Opening down puts the centre at 74.3.
    const double recallCentre = up ? m_pillPoint.y() + gap : m_pillPoint.y() - gap;
    const QRectF recallFrame(m_pillPoint.x() - 38, recallCentre - 14.5, 76, 29);
    // Kept for dragCluster(), which needs the tab's place even when there is no recall panel to
    // ask.
    m_recallPlace = recallFrame;
    m_env.placeRecall(recallFrame);

    // The receipt beyond the recall tab.
    if (m_env.panels.receipt) {
        const double width = std::min(m_env.model.receiptIsFailure() ? 440.0 : 300.0, bounds.width());
        // The tab reaches 14.5 from its centre and the receipt begins at 15, so they do not
        // overlap. Opening down, the receipt's bottom is at -115 so that its top, 100 higher, is
        // at -15.
        const QRectF receipt(
            m_pillPoint.x() - width / 2, up ? recallCentre + 15 : recallCentre - 115, width, 100);
        m_env.panels.receipt->setFrame(RecorderGeometry::fitted(receipt, bounds));
    }

    if (!m_env.panels.thoughts)
        return;
    const QRectF thoughtsBounds = insetVisibleFrame(m_trayAttached ? *screen : *thoughtsScreen);
    // Until a compact height has been stored by a resize, the height follows the number of active
    // thoughts at each layout.
    if (!m_env.defaults.contains(QStringLiteral("thoughts.compact.height"))) {
        const int active = int(m_env.store.activeThoughts().size());
        m_compactSize.setHeight(std::min(std::max(active, 1), m_env.settings.visibleThoughts()) * 100 + 121);
    }
    const bool library = m_env.presentation.libraryExpanded();
    const QSizeF size = library ? m_expandedSize : m_compactSize;
    const double w = std::min(size.width(), thoughtsBounds.width());
    const double h = std::min(size.height(), thoughtsBounds.height());
    QPointF corner;
    if (m_manualAnchor) {
        corner = *m_manualAnchor;
    } else {
        // The stored point is the panel's top left corner, with y measured from the bottom of the
        // bounds. In bounds of 1000 by 800 at the origin, the default gives (500, 600), and the
        // panel hangs down from there.
        auto rx = usableFraction(m_env.defaults.doubleValue(key(kOutboxRelativeXKey)));
        auto ry = usableFraction(m_env.defaults.doubleValue(key(kOutboxRelativeYKey)));
        if (!rx || !ry) {
            rx = 0.5;
            ry = 0.75;
        }
        corner = QPointF(thoughtsBounds.x() + *rx * thoughtsBounds.width(),
            thoughtsBounds.y() + *ry * thoughtsBounds.height());
    }
    QRectF frame = RecorderGeometry::fitted(QRectF(corner.x(), corner.y() - h, w, h), thoughtsBounds);
    if (m_trayAttached) {
        const QRectF recorder = united(recorderFrame, recallFrame);
        if (auto attached
            = RecorderGeometry::attached(QSizeF(w, h), recorder, thoughtsBounds, up, library ? 230 : 160)) {
            frame = *attached;
        } else {
            // No room beside the recorder on either side: the panel detaches next to it.
            QRectF candidate(Space::maxX(recorder) + 8, m_pillPoint.y() - h / 2, w, h);
            if (!containsWhole(thoughtsBounds, candidate))
                candidate = QRectF(Space::minX(recorder) - w - 8, m_pillPoint.y() - h / 2, w, h);
            frame = RecorderGeometry::fitted(candidate, thoughtsBounds);
            // Stored as detached, with the frame saved against the recorder's screen, so later
            // layouts find the panel here even if its own stored display was another one. Dragging
            // it near the recorder can attach it again.
            m_trayAttached = false;
            m_env.defaults.setValue(key(kThoughtsAttachedKey), false);
            persistThoughtsFrame(frame, *screen);
        }
    }
    // While a resize runs, it alone sets the frame. The rest of the layout above still takes
    // effect.
    if (m_resizingThoughts)
        return;
    if (animateStack && m_env.panels.thoughts->isOnScreen()) {
        // The identifier marks an animation in progress: while it is set, layouts without
        // animation leave the panel's frame alone. At the end it is cleared and the layout runs
        // once more, picking up what was held back. The timer of an animation since replaced finds
        // another identifier and does nothing.
        const QUuid animation = QUuid::createUuid();
        m_shadeAnimationID = animation;
        m_env.panels.thoughts->animateFrame(frame, kStackAnimation);
        m_shadeAnimationTask
            = m_env.clock.singleShot(Platform::Clock::fromSeconds(kStackAnimation), [this, animation] {
                  if (m_shadeAnimationID != animation)
                      return;
                  m_shadeAnimationID.reset();
                  positionPanels(false);
              });
        return;
    }
    if (!m_shadeAnimationID)
        m_env.panels.thoughts->setFrame(frame);
}

// The reverse of the corner computed in positionPanels(). A top edge at 610 in bounds that start
// at 10 and are 800 high is stored as 0.75. Without usable bounds nothing is written, not even the
// display.
void OverlayPlacement::persistThoughtsFrame(const QRectF& frame, const OverlayScreen& screen)
{
    const QRectF bounds = insetVisibleFrame(screen);
    if (!hasArea(bounds))
        return;
    saveDisplay(kOutboxDisplayKey, screen);
    m_env.defaults.setValue(key(kOutboxRelativeXKey), (Space::minX(frame) - bounds.x()) / bounds.width());
    m_env.defaults.setValue(key(kOutboxRelativeYKey), (Space::maxY(frame) - bounds.y()) / bounds.height());
}

// --- the pill drag ---

void OverlayPlacement::ensureSnapPanels()
{
    if (!m_snapPanels.empty())
        return;
    // A panel the host could not make stays in the list as null, so that a marker and its state
    // keep the same index.
    for (auto& state : m_snapStates)
        m_snapPanels.push_back(m_env.host.makePanel(OverlayPanelKind::snapMarker, state.get()));
}

void OverlayPlacement::orderOutSnapPanels()
{
    for (auto& panel : m_snapPanels)
        if (panel)
            panel->orderOut();
    if (m_thoughtsSnapPanel)
        m_thoughtsSnapPanel->orderOut();
}

// The translation is the whole movement since the press, not the step since the last call, so each
// step starts again from the stored origin. Settings are written only in the step that ends the
// drag.
void OverlayPlacement::dragRecorder(QSizeF translation, bool ended)
{
    // Every step is placed by the view's translation alone. The pointer is read once, for where
    // the press was: asked again at each step, it could be a step ahead of the translation (the
    // pointer goes on while a busy program handles the step), and the pill would lag by as much.
    const QPointF moved(translation.width(), -translation.height());
    if (!m_recorderDragOrigin) {
        m_env.pillDragStarted();
        m_recorderDragOrigin = m_pillPoint;
        // Takes the movement so far back off the pointer to find the press. A pointer at (510,
        // 290) with a movement of (10, -10) was pressed at (500, 300).
        m_recorderPointerOrigin = m_env.host.pointer() - moved;
    }
    const QPointF pointer = *m_recorderPointerOrigin + moved;
    const QPointF proposed = *m_recorderDragOrigin + moved;
    // The screen is chosen by where the pointer is, not by the pill's centre.
    std::optional<OverlayScreen> screen = screenContaining(pointer);
    if (!screen)
        screen = recorderScreen();
    if (!screen)
        return;
    const QRectF bounds = insetVisibleFrame(*screen);

    m_activeSnap = RecorderSnapGeometry::selection(proposed, bounds, kSnapSize, m_activeSnap);
    m_draggingRecorderScreen = screen;
    const auto targets = RecorderSnapGeometry::targets(bounds, kSnapSize);
    QPointF centre = proposed;
    for (const auto& target : targets)
        if (m_activeSnap && target.name == *m_activeSnap)
            centre = proposed + (target.point - proposed) * 0.18;
    m_recorderManualCenter = centre;

    ensureSnapPanels();
    // Targets, states and markers share one index, so there must be no more targets than snap
    // states.
    for (size_t i = 0; i < targets.size(); ++i) {
        m_snapStates[i]->setActive(m_activeSnap && *m_activeSnap == targets[i].name);
        OverlayPanel* panel = m_snapPanels[i].get();
        if (!panel)
            continue;
        panel->setFrame(QRectF(targets[i].point.x() - 56, targets[i].point.y() - 30, 112, 60));
        if (ended)
            panel->orderOut();
        else
            panel->orderFront();
    }

    const QRectF before = m_env.panels.pill ? m_env.panels.pill->frame() : QRectF();
    if (!ended) {
        positionPanels(false);
        m_env.pillMoved();
        return;
    }
    // Copied because m_activeSnap is cleared before the last layout, while the glide below still
    // needs to know whether the pill snapped.
    const std::optional<QString> snapped = m_activeSnap;
    if (hasArea(bounds)) {
        saveDisplay(kRecorderDisplayKey, *screen);
        m_env.defaults.setValue(key(kRecorderAnchorKey), snapped.value_or(QStringLiteral("free")));
        m_env.defaults.setValue(key(kRecorderXKey), (proposed.x() - bounds.x()) / bounds.width());
        m_env.defaults.setValue(key(kRecorderYKey), (proposed.y() - bounds.y()) / bounds.height());
    }
    // The drag's values go before the layout, so that it places the pill from the stored anchor.
    // If the bounds had no area and nothing was stored, the pill returns to its earlier place.
    m_recorderDragOrigin.reset();
    m_recorderPointerOrigin.reset();
    m_recorderManualCenter.reset();
    m_draggingRecorderScreen.reset();
    m_activeSnap.reset();
    positionPanels(false);
    m_env.pillMoved();
    // A pill dropped near an edge glides onto it; one dropped elsewhere stays where it fell.
    if (snapped && !m_env.host.reduceMotion() && m_env.panels.pill) {
        // The layout has already put the pill at its final place. That frame is read, the pill is
        // set back to where it was dropped, and the glide runs between the two.
        const QRectF after = m_env.panels.pill->frame();
        m_env.panels.pill->setFrame(before);
        m_env.panels.pill->animateFrame(after, kSnapGlide);
    }
}

// --- the Thoughts drag and resize ---

OverlayPanel* OverlayPlacement::outlinePanel()
{
    if (!m_thoughtsSnapPanel)
        m_thoughtsSnapPanel = m_env.host.makePanel(OverlayPanelKind::thoughtsOutline, nullptr);
    return m_thoughtsSnapPanel.get();
}

// The first step detaches the panel, or a layout during the drag would pull it back to the
// recorder. From then on m_manualAnchor holds it where the drag has put it, and the last step
// decides whether it attaches again.
void OverlayPlacement::dragCluster(QSizeF translation, bool ended)
{
    // No card fades out of a panel that is being moved.
    m_env.thoughtsMoving();
    if (!m_env.panels.thoughts)
        return;
    // Placed by the view's translation alone, as the pill is.
    if (!m_dragOrigin) {
        m_trayAttached = false;
        m_env.defaults.setValue(key(kThoughtsAttachedKey), false);
        const QRectF frame = m_env.panels.thoughts->frame();
        m_dragOrigin = QPointF(Space::minX(frame), Space::maxY(frame));
    }
    const QPointF corner = *m_dragOrigin + QPointF(translation.width(), -translation.height());
    // The screen is found from a point 150 to the right of the panel's corner and 24 below it, so
    // the panel changes screens when that point crosses over, not when the corner does.
    std::optional<OverlayScreen> screen = screenContaining(QPointF(corner.x() + 150, corner.y() - 24));
    if (!screen)
        screen = selectedScreen();
    if (!screen)
        return;
    const QRectF bounds = insetVisibleFrame(*screen);

    const QRectF current = m_env.panels.thoughts->frame();
    const double w = current.width();
    const double h = current.height();
    // Keeps the panel inside the bounds. With a right edge at 1010 and a width of 300, a corner
    // dragged to 900 is held at 710.
    const double x = std::min(std::max(corner.x(), bounds.x()), Space::maxX(bounds) - w);
    const double y = std::min(std::max(corner.y() - h, bounds.y()), Space::maxY(bounds) - h);
    const QRectF moved(x, y, w, h);
    m_env.panels.thoughts->setFrame(moved);
    m_manualAnchor = QPointF(x, y + h);

    const QRectF recorder = united(m_env.panels.pill ? m_env.panels.pill->frame() : QRectF(),
        m_env.panels.recall ? m_env.panels.recall->frame() : m_recallPlace.value_or(QRectF()));
    // Attaching is judged on the recorder's own screen, even while the panel is dragged over
    // another one.
    const std::optional<OverlayScreen> home = recorderScreen();
    const auto attached = RecorderGeometry::attached(
        moved.size(), recorder, insetVisibleFrame(home ? *home : *screen), m_env.presentation.opensUp(), 140);
    // Near means that the centres of the panel and of its attached place lie less than 60 apart
    // sideways and less than 42 vertically. Exactly 60 is already too far.
    const bool near = attached && std::abs(attached->center().x() - moved.center().x()) < 60
        && std::abs(attached->center().y() - moved.center().y()) < 42;
    if (OverlayPanel* outline = outlinePanel()) {
        if (!ended && near) {
            outline->setFrame(*attached);
            outline->orderFront();
        } else {
            outline->orderOut();
        }
    }
    if (!ended)
        return;
    if (hasArea(bounds)) {
        saveDisplay(kOutboxDisplayKey, *screen);
        m_env.defaults.setValue(key(kOutboxRelativeXKey), (x - bounds.x()) / bounds.width());
        m_env.defaults.setValue(key(kOutboxRelativeYKey), (y + h - bounds.y()) / bounds.height());
    }
    // The flag is set and the drag's values are cleared before the layout. A near panel then moves
    // to its attached place, and any other is placed again from the fractions just stored.
    m_trayAttached = near;
    m_env.defaults.setValue(key(kThoughtsAttachedKey), near);
    m_dragOrigin.reset();
    m_manualAnchor.reset();
    positionPanels(false);
    m_env.thoughtsPlaced();
}

// Each step is worked out from the frame at the first step and the whole translation, so rounding
// and clamping do not add up. That saved frame also tells positionPanels() that a resize is
// running.
void OverlayPlacement::resizeThoughts(QSizeF translation, bool ended, const QString& corner)
{
    if (!m_env.panels.thoughts)
        return;
    if (!m_resizingThoughts) {
        m_resizingThoughts = m_env.panels.thoughts->frame();
        // An animation still under way gives up its claim on the frame, and its timer will no
        // longer start a layout.
        m_shadeAnimationID.reset();
    }
    const QRectF origin = *m_resizingThoughts;
    std::optional<OverlayScreen> screen = screenContaining(m_env.host.pointer());
    if (!screen)
        screen = selectedScreen();
    if (!screen)
        return;
    const QRectF bounds = insetVisibleFrame(*screen);
    const bool library = m_env.presentation.libraryExpanded();
    // A screen smaller than the minimum lowers the minimum, so the limits below cannot push the
    // panel past the bounds.
    const double minW = std::min(bounds.width(), library ? 340.0 : 260.0);
    const double minH = std::min(bounds.height(), library ? 230.0 : 160.0);
    const double dx = translation.width();
    const double dy = translation.height();

    double left = Space::minX(origin);
    double right = Space::maxX(origin);
    // Only the dragged edges move and the opposite ones stay. A name without "Left" moves the
    // right edge, and one without "top" the bottom edge. With edges at 100 and 400 and a minimum
    // width of 260, dragging the left edge 100 to the right stops it at 140.
    if (corner.contains(QStringLiteral("Left")))
        left = std::max(bounds.x(), std::min(Space::minX(origin) + dx, Space::maxX(origin) - minW));
    else
        right = std::min(std::max(Space::minX(origin) + minW, Space::maxX(origin) + dx), Space::maxX(bounds));
    double bottom = Space::minY(origin);
    double top = Space::maxY(origin);
    if (corner.contains(QStringLiteral("top")))
        top = std::min(std::max(Space::minY(origin) + minH, Space::maxY(origin) - dy), Space::maxY(bounds));
    else
        bottom = std::max(bounds.y(), std::min(Space::minY(origin) - dy, Space::maxY(origin) - minH));
    const QRectF frame(left, bottom, right - left, top - bottom);
    m_env.panels.thoughts->setFrame(frame);
    if (!ended)
        return;
    const QString view = library ? QStringLiteral("expanded") : QStringLiteral("compact");
    (library ? m_expandedSize : m_compactSize) = frame.size();
    if (frame.width() > 0 && frame.height() > 0) {
        m_env.defaults.setValue(QStringLiteral("thoughts.%1.width").arg(view), frame.width());
        m_env.defaults.setValue(QStringLiteral("thoughts.%1.height").arg(view), frame.height());
    }
    persistThoughtsFrame(frame, *screen);
    // Cleared only after size and place are stored, because this lets positionPanels() set the
    // frame again, and it reads both back.
    m_resizingThoughts.reset();
    positionPanels(false);
    m_env.thoughtsPlaced();
}

// Drops the drag values without storing anything and moves no panel itself. The pill returns to
// its stored place at the next positionPanels(), which the caller has to bring about.
void OverlayPlacement::cancelDrag()
{
    m_dragOrigin.reset();
    m_recorderDragOrigin.reset();
    m_recorderPointerOrigin.reset();
    m_recorderManualCenter.reset();
    m_draggingRecorderScreen.reset();
    m_activeSnap.reset();
    m_resizingThoughts.reset();
    orderOutSnapPanels();
}

} // namespace Quillvox
