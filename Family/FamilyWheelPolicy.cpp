/*
 * Turns a pointer's displacement into a wheel region and the action that region means at this
 * moment. rawSelection() tests the cog, the hub, the rim and then the petals, and selection() adds
 * a little stickiness around the previous region. Both get their actions from action(), where
 * choices that cannot be performed become cancel. Nothing is cached: each answer is worked out
 * from the current preferences, available actions, recording state and last used action.
 */
#include "Family/FamilyWheelPolicy.h"

#include <algorithm>
#include <cmath>

namespace {

using Region = FamilyWheelPolicy::Region;

// Exact, with no tolerance: NaN differs even from itself, so a policy with a NaN offset never
// equals its own copy.
bool sameNumber(double a, double b)
{
    return a == b;
}

bool isPetal(Region region)
{
    return region == Region::north || region == Region::south || region == Region::east
        || region == Region::west;
}

} // namespace

bool FamilyWheelPolicy::Reach::operator==(const Reach& other) const
{
    if (kind != other.kind)
        return false;
    // The distance counts only for a limited reach; for the other kinds a differing leftover value
    // is ignored.
    return kind != Kind::limited || sameNumber(distance, other.distance);
}

// Non-finite numbers are caught first, since std::max and std::clamp would not reliably remove
// them. A NaN diameter becomes 210, a diameter of 60 becomes 100, a blur of 120 becomes 90 and a
// dead zone of -5 becomes 0. The reach is stored as given; rawSelection() checks its distance.
FamilyWheelPolicy::Preferences::Preferences(
    double diameter, double deadZone, double glassBlur, Reach reach, CenterChoice center)
    : m_glassBlur(std::isfinite(glassBlur) ? std::clamp(glassBlur, 0.0, 90.0) : 35)
    , m_diameter(std::isfinite(diameter) ? std::max(diameter, 100.0) : 210)
    , m_deadZone(std::isfinite(deadZone) ? std::max(deadZone, 0.0) : 20)
    , m_reach(reach)
    , m_center(center)
{
}

bool FamilyWheelPolicy::Preferences::operator==(const Preferences& other) const
{
    return sameNumber(m_glassBlur, other.m_glassBlur) && sameNumber(m_diameter, other.m_diameter)
        && sameNumber(m_deadZone, other.m_deadZone) && m_reach == other.m_reach && m_center == other.m_center;
}

bool FamilyWheelPolicy::operator==(const FamilyWheelPolicy& other) const
{
    // QPointF's own == is fuzzy; a wheel moved by a fraction of a point is a different wheel.
    return availableActions == other.availableActions && isRecording == other.isRecording
        && lastUsed == other.lastUsed && preferences == other.preferences
        && sameNumber(visualCenterOffset.x(), other.visualCenterOffset.x())
        && sameNumber(visualCenterOffset.y(), other.visualCenterOffset.y());
}

// Stop depends on recording alone and settings is always there, whatever availableActions holds.
bool FamilyWheelPolicy::isAvailable(FamilyWheelAction action) const
{
    switch (action) {
    case FamilyWheelAction::voice:
        return !isRecording && availableActions.contains(FamilyWheelAction::voice);
    case FamilyWheelAction::stop:
        return isRecording;
    case FamilyWheelAction::settings:
        return true;
    case FamilyWheelAction::cancel:
        return false;
    default:
        return availableActions.contains(action);
    }
}

FamilyWheelAction FamilyWheelPolicy::resolved(FamilyWheelAction action) const
{
    // During a recording, a request for voice ends it instead, whether it comes from the south
    // petal or from elsewhere.
    if (action == FamilyWheelAction::voice && isRecording)
        action = FamilyWheelAction::stop;
    return isAvailable(action) ? action : FamilyWheelAction::cancel;
}

FamilyWheelAction FamilyWheelPolicy::centerAction() const
{
    if (isRecording)
        return FamilyWheelAction::stop;
    const CenterChoice center = preferences.center();
    if (center.kind == CenterChoice::Kind::preferred || !lastUsed)
        return resolved(center.action);
    const FamilyWheelAction repeated = resolved(*lastUsed);
    // A last used action that cannot be performed now, say clipboard after it was withdrawn, gives
    // way to the configured one. If that is unavailable too, the hub means cancel.
    return repeated == FamilyWheelAction::cancel ? resolved(center.action) : repeated;
}

FamilyWheelAction FamilyWheelPolicy::action(Region region) const
{
    switch (region) {
    case Region::center:
        return centerAction();
    case Region::north:
        return resolved(FamilyWheelAction::screenshot);
    case Region::south:
        return resolved(FamilyWheelAction::voice);
    case Region::east:
        // Clipboard takes this petal ahead of recents; with neither available it gives cancel.
        return availableActions.contains(FamilyWheelAction::clipboard) ? FamilyWheelAction::clipboard
                                                                       : resolved(FamilyWheelAction::recents);
    case Region::west:
        return availableActions.contains(FamilyWheelAction::reactions) ? FamilyWheelAction::reactions
                                                                       : FamilyWheelAction::settings;
    case Region::settingsCog:
        return FamilyWheelAction::settings;
    case Region::outside:
        return FamilyWheelAction::cancel;
    }
    return FamilyWheelAction::cancel;
}

// The west petal yields reactions or settings and never cancel, so there is a result only when the
// other three petals give cancel. During a recording south gives stop, the count reaches two and
// nothing is returned.
std::optional<FamilyWheelAction> FamilyWheelPolicy::soleReadyAction() const
{
    std::optional<FamilyWheelAction> found;
    int count = 0;
    for (Region petal : { Region::north, Region::south, Region::east, Region::west }) {
        const FamilyWheelAction candidate = action(petal);
        if (candidate == FamilyWheelAction::cancel)
            continue;
        found = candidate;
        ++count;
    }
    return count == 1 ? found : std::nullopt;
}

FamilyWheelPolicy::Selection FamilyWheelPolicy::rawSelection(QPointF displacement) const
{
    const Selection outside { FamilyWheelAction::cancel, Region::outside };
    const double d = preferences.diameter();
    const double dx = displacement.x() - visualCenterOffset.x();
    const double dy = displacement.y() - visualCenterOffset.y();
    // Checked after moving to the wheel's centre, so that a broken offset cannot pick a petal
    // either (every comparison with NaN is false and would fall through to the west petal).
    if (!std::isfinite(displacement.x()) || !std::isfinite(displacement.y()) || !std::isfinite(dx)
        || !std::isfinite(dy))
        return outside;

    // The cog comes first: it wins where it overlaps the hub, a petal or the area beyond the rim.
    if (std::hypot(dx - settingsCogOffset().x(), dy - settingsCogOffset().y()) <= settingsCogHitRadius)
        return { FamilyWheelAction::settings, Region::settingsCog };

    const double distance = std::hypot(dx, dy);
    if (distance <= centerRadius())
        return { centerAction(), Region::center };

    const Reach reach = preferences.reach();
    const double rim = d / 2;
    switch (reach.kind) {
    case Reach::Kind::limited: {
        // Only 0.6 of the configured distance is added to the rim: on a 210-point wheel, 100
        // allows 105 + 60 = 165 points from the centre. A non-finite distance counts like 180,
        // which gives 108.
        const double extra = std::isfinite(reach.distance) ? std::max(reach.distance, 0.0) * 0.6 : 108;
        if (distance > rim + extra)
            return outside;
        break;
    }
    case Reach::Kind::onIcons:
        // The tiny allowance keeps a pointer exactly on the rim inside despite rounding in hypot.
        if (distance > rim + 1e-9)
            return outside;
        break;
    case Reach::Kind::unlimited:
        break;
    }

    // Diagonal ties go to the vertical petal.
    Region petal;
    // Negative y is up, so (30, -30) is a tie that selects north.
    if (std::abs(dx) <= std::abs(dy))
        petal = dy < 0 ? Region::north : Region::south;
    else
        petal = dx > 0 ? Region::east : Region::west;
    return { action(petal), petal };
}

// Keeps the previous region while the pointer is within a narrow band of the border, so that a
// trembling hand does not flicker between two actions. The caller passes the last result back in
// as previous.
FamilyWheelPolicy::Selection FamilyWheelPolicy::selection(
    QPointF displacement, const std::optional<Selection>& previous) const
{
    const Selection raw = rawSelection(displacement);
    // The cog and the outside take effect without any band, both on entering and on leaving. A
    // previous region whose action has meanwhile become cancel is not held either.
    if (!previous || raw.region == Region::outside || raw.region == previous->region
        || previous->region == Region::settingsCog || previous->region == Region::outside
        || raw.region == Region::settingsCog || action(previous->region) == FamilyWheelAction::cancel)
        return raw;

    const Region held = previous->region;
    // 2.52 points on a 210-point wheel.
    const double band = 0.012 * preferences.diameter();
    const double dx = displacement.x() - visualCenterOffset.x();
    const double dy = displacement.y() - visualCenterOffset.y();
    // The action is looked up afresh, so a held region still follows a change in availability or
    // recording.
    const Selection kept { action(held), held };

    if (held == Region::center || raw.region == Region::center) {
        // Crossing the hub's edge.
        if (std::abs(std::hypot(dx, dy) - centerRadius()) <= band)
            return kept;
        return raw;
    }

    // Petal to petal, near the diagonal between them.
    const Region horizontalSide = dx > 0 ? Region::east : Region::west;
    const Region verticalSide = dy > 0 ? Region::south : Region::north;
    // With east held on a 210-point wheel, (50, -52) differs by 2 and stays east, while (50, -53)
    // differs by 3 and becomes north. The held petal must border the pointer's quadrant, so a jump
    // to the opposite side is never held back.
    if (isPetal(held) && std::abs(std::abs(dx) - std::abs(dy)) <= band
        && (held == horizontalSide || held == verticalSide))
        return kept;
    return raw;
}

double FamilyWheelPolicy::centerRadius() const
{
    // The dead zone can only enlarge the hub: at a diameter of 210, 20 leaves it at 36.75 and 50
    // makes it 50.
    return std::max(0.175 * preferences.diameter(), preferences.deadZone());
}

QPointF FamilyWheelPolicy::settingsCogOffset() const
{
    const double d = preferences.diameter();
    // Lower left, at (-96.6, 96.6) for a 210-point wheel. That is about 136.6 points from the
    // centre and beyond the 105-point rim, so the cog must be tested before the reach.
    return { -0.46 * d, 0.46 * d };
}

QPointF FamilyWheelPolicy::iconOffset(Region region) const
{
    // 70.375 points on the 210-point wheel the layout was drawn for.
    const double r = preferences.diameter() * 70.375 / 210;
    switch (region) {
    case Region::north:
        return { 0, -r };
    case Region::south:
        return { 0, r };
    case Region::east:
        return { r, 0 };
    case Region::west:
        return { -r, 0 };
    // The cog also lands here and gets the centre; its place comes from settingsCogOffset().
    default:
        return { 0, 0 };
    }
}

QString toString(FamilyWheelPolicy::Region region)
{
    switch (region) {
    case Region::center:
        return QStringLiteral("center");
    case Region::north:
        return QStringLiteral("north");
    case Region::south:
        return QStringLiteral("south");
    case Region::east:
        return QStringLiteral("east");
    case Region::west:
        return QStringLiteral("west");
    case Region::settingsCog:
        return QStringLiteral("settingsCog");
    case Region::outside:
        return QStringLiteral("outside");
    }
    // Only a value outside the enumerators gets here, and it reads as no region of the wheel.
    return QStringLiteral("outside");
}
