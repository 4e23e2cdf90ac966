/*
 * Checks the wheel's rules as pure calculation: preferences are first made usable, then give the
 * geometry, and a displacement from the press point is turned into a region and that region into
 * an action. Most tests are tables run through the `policy()` and `preferences()` helpers, so a
 * row names only what differs from a 210-point wheel with a 20-point dead zone. `rawSelection()`
 * looks at the displacement alone, while `selection()` also takes the previous selection and may
 * hold on to it near a boundary. The expected numbers depend on one another, so a change to the
 * hub or rim proportions moves many rows.
 */
#include "Family/FamilyWheelPolicy.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <ostream>

using Action = FamilyWheelAction;
using Region = FamilyWheelPolicy::Region;
using Reach = FamilyWheelPolicy::Reach;
using CenterChoice = FamilyWheelPolicy::CenterChoice;
using Preferences = FamilyWheelPolicy::Preferences;
using Selection = FamilyWheelPolicy::Selection;

// GoogleTest finds this by argument-dependent lookup in the namespace of `FamilyWheelPolicy`.
// Inside the unnamed namespace below it would not be found, and failures would print raw bytes
// instead of the action and region.
void PrintTo(const FamilyWheelPolicy::Selection& s, std::ostream* os)
{
    *os << "(" << toString(s.action).toStdString() << ", " << toString(s.region).toStdString() << ")";
}

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Stop, settings and cancel are left out on purpose: stop comes from the recording flag, settings
// is available without being listed, and cancel does not become available by being listed.
const FamilyWheelActionSet everything { Action::voice, Action::recents, Action::clipboard, Action::screenshot,
    Action::reactions };

// The glass blur is fixed at 35 here, so a test that needs another blur has to build `Preferences`
// itself. Changing a default shifts the hub edge, rim and cog position that the tables below spell
// out.
Preferences preferences(Reach reach = Reach::limited(180),
    CenterChoice center = CenterChoice::lastUsed(Action::voice), double diameter = 210, double deadZone = 20)
{
    return Preferences(diameter, deadZone, 35, reach, center);
}

FamilyWheelPolicy policy(FamilyWheelActionSet actions = everything, bool recording = false,
    std::optional<Action> lastUsed = std::nullopt, Preferences prefs = preferences(), QPointF offset = {})
{
    return FamilyWheelPolicy { actions, recording, lastUsed, prefs, offset };
}

} // namespace

TEST(FamilyWheelPolicy, PreferencesMakeEveryNumberUsable)
{
    struct Case {
        double diameter, deadZone, glassBlur;
        double wantDiameter, wantDeadZone, wantBlur;
    };
    // Finite numbers are clamped: a diameter of 50 becomes 100, a dead zone of -5 becomes 0 and a
    // blur of 120 becomes 90. NaN and both infinities are replaced by the defaults 210, 20 and 35
    // instead, so negative infinity gives a diameter of 210 and not the minimum of 100.
    const Case cases[] = {
        { 210, 20, 35, 210, 20, 35 }, { 50, -5, 120, 100, 0, 90 }, { 100, 0, 0, 100, 0, 0 },
        { kNaN, kNaN, kNaN, 210, 20, 35 }, { kInf, kInf, kInf, 210, 20, 35 },
        { -kInf, -kInf, -kInf, 210, 20, 35 },
        { 1e9, 500, -1, 1e9, 500, 0 }, // no upper bound on the size or the dead zone
    };
    for (const Case& c : cases) {
        const Preferences p(
            c.diameter, c.deadZone, c.glassBlur, Reach::onIcons(), CenterChoice::preferred(Action::voice));
        EXPECT_EQ(p.diameter(), c.wantDiameter) << c.diameter;
        EXPECT_EQ(p.deadZone(), c.wantDeadZone) << c.deadZone;
        EXPECT_EQ(p.glassBlur(), c.wantBlur) << c.glassBlur;
    }
}

TEST(FamilyWheelPolicy, EqualityComparesEveryFieldExactly)
{
    const FamilyWheelPolicy base = policy();
    EXPECT_EQ(base, policy());

    FamilyWheelPolicy moved = base;
    moved.visualCenterOffset = QPointF(1e-13, 0); // QPointF's fuzzy == would call this equal
    EXPECT_NE(base, moved);

    EXPECT_NE(base,
        policy(everything, false, std::nullopt,
            Preferences(210, 20, 36, Reach::limited(180), CenterChoice::lastUsed(Action::voice))));
    EXPECT_NE(base, policy(everything, false, std::nullopt, preferences(Reach::limited(181))));
    EXPECT_NE(base, policy(everything, false, Action::voice));
    EXPECT_NE(base,
        policy(everything, false, std::nullopt,
            preferences(Reach::limited(180), CenterChoice::preferred(Action::voice))));
    // Neither of these reaches is given a distance, so the kind of reach has to take part in the
    // comparison.
    EXPECT_EQ(preferences(Reach::unlimited()), preferences(Reach::unlimited()));
    EXPECT_NE(preferences(Reach::unlimited()), preferences(Reach::onIcons()));
}

TEST(FamilyWheelPolicy, DerivedGeometryOfTheDefaultWheel)
{
    const FamilyWheelPolicy p = policy();
    // The hub radius is 0.175 of the diameter: 210 × 0.175 = 36.75. The cog sits 0.46 of the
    // diameter to the left and below, 210 × 0.46 = 96.6 on each axis. That puts its centre about
    // 136.6 from the middle, outside the rim at 105.
    EXPECT_DOUBLE_EQ(p.centerRadius(), 36.75);
    EXPECT_DOUBLE_EQ(p.settingsCogOffset().x(), -96.6);
    EXPECT_DOUBLE_EQ(p.settingsCogOffset().y(), 96.6);
    // Y grows downwards, so north is negative. The icons sit between the hub edge at 36.75 and the
    // rim at 105.
    EXPECT_EQ(p.iconOffset(Region::north), QPointF(0, -70.375));
    EXPECT_EQ(p.iconOffset(Region::south), QPointF(0, 70.375));
    EXPECT_EQ(p.iconOffset(Region::east), QPointF(70.375, 0));
    EXPECT_EQ(p.iconOffset(Region::west), QPointF(-70.375, 0));
    EXPECT_EQ(p.iconOffset(Region::center), QPointF(0, 0));
    // The cog has no petal icon, so this gives zero; its real position comes from
    // `settingsCogOffset()`.
    EXPECT_EQ(p.iconOffset(Region::settingsCog), QPointF(0, 0));
    // A dead zone larger than the proportional hub wins.
    EXPECT_EQ(policy(everything, false, std::nullopt,
                  preferences(Reach::limited(180), CenterChoice::lastUsed(Action::voice), 210, 50))
                  .centerRadius(),
        50);
}

TEST(FamilyWheelPolicy, AvailabilityAndTheFixedLayout)
{
    struct Case {
        const char* name;
        FamilyWheelActionSet actions;
        bool recording;
        Action north, south, east, west;
    };
    // Each petal keeps its place whatever is available. An unavailable action leaves cancel on the
    // north, south and east petals, but the west petal falls back to settings. East prefers the
    // clipboard and shows recents only without it: with everything listed it is the clipboard,
    // with recents alone it is recents.
    const Case cases[] = {
        { "everything", everything, false, Action::screenshot, Action::voice, Action::clipboard,
            Action::reactions },
        { "recording turns voice into stop", everything, true, Action::screenshot, Action::stop,
            Action::clipboard, Action::reactions },
        { "stop needs no listing", {}, true, Action::cancel, Action::stop, Action::cancel, Action::settings },
        { "recents behind the east petal", { Action::recents }, false, Action::cancel, Action::cancel,
            Action::recents, Action::settings },
        { "nothing", {}, false, Action::cancel, Action::cancel, Action::cancel, Action::settings },
        { "a listed stop is not a stop", { Action::stop, Action::cancel }, false, Action::cancel,
            Action::cancel, Action::cancel, Action::settings },
    };
    for (const Case& c : cases) {
        const FamilyWheelPolicy p = policy(c.actions, c.recording);
        EXPECT_EQ(p.action(Region::north), c.north) << c.name;
        EXPECT_EQ(p.action(Region::south), c.south) << c.name;
        EXPECT_EQ(p.action(Region::east), c.east) << c.name;
        EXPECT_EQ(p.action(Region::west), c.west) << c.name;
        EXPECT_EQ(p.action(Region::settingsCog), Action::settings) << c.name;
        EXPECT_EQ(p.action(Region::outside), Action::cancel) << c.name;
        EXPECT_TRUE(p.isAvailable(Action::settings)) << c.name;
        EXPECT_FALSE(p.isAvailable(Action::cancel)) << c.name;
    }
    EXPECT_FALSE(policy(everything, true).isAvailable(Action::voice));
    // During a recording voice is not available as itself, yet asking for it still resolves to
    // something usable, namely stop.
    EXPECT_EQ(policy(everything, true).resolved(Action::voice), Action::stop);
}

TEST(FamilyWheelPolicy, HubAction)
{
    struct Case {
        const char* name;
        FamilyWheelActionSet actions;
        bool recording;
        std::optional<Action> lastUsed;
        CenterChoice center;
        Action expected;
    };
    // The rows follow the order of the decision. A recording beats every preference. A preferred
    // action that is unavailable gives cancel, with no second choice. A last used action is
    // repeated only if it is available now; otherwise the fallback in `lastUsed()` is tried, and
    // then cancel. For example, last used screenshot with only voice available gives the fallback,
    // voice.
    const Case cases[] = {
        { "recording always stops", everything, true, Action::screenshot,
            CenterChoice::preferred(Action::recents), Action::stop },
        { "preferred", everything, false, Action::screenshot, CenterChoice::preferred(Action::recents),
            Action::recents },
        { "preferred but unavailable", { Action::voice }, false, std::nullopt,
            CenterChoice::preferred(Action::screenshot), Action::cancel },
        { "no last action", everything, false, std::nullopt, CenterChoice::lastUsed(Action::voice),
            Action::voice },
        { "last action repeated", everything, false, Action::screenshot,
            CenterChoice::lastUsed(Action::voice), Action::screenshot },
        { "last action cancel", everything, false, Action::cancel, CenterChoice::lastUsed(Action::recents),
            Action::recents },
        { "last action gone", { Action::voice }, false, Action::screenshot,
            CenterChoice::lastUsed(Action::voice), Action::voice },
        { "last stop without a recording", everything, false, Action::stop,
            CenterChoice::lastUsed(Action::clipboard), Action::clipboard },
        { "both unavailable", {}, false, Action::screenshot, CenterChoice::lastUsed(Action::voice),
            Action::cancel },
        { "settings always", {}, false, std::nullopt, CenterChoice::preferred(Action::settings),
            Action::settings },
    };
    for (const Case& c : cases) {
        const FamilyWheelPolicy p
            = policy(c.actions, c.recording, c.lastUsed, preferences(Reach::limited(180), c.center));
        EXPECT_EQ(p.centerAction(), c.expected) << c.name;
        EXPECT_EQ(p.action(Region::center), c.expected) << c.name;
    }
}

TEST(FamilyWheelPolicy, SoleReadyAction)
{
    EXPECT_EQ(policy({}).soleReadyAction(), Action::settings);
    // The results match a count of the petals that do not cancel. Reactions takes the west petal
    // from settings, so one action remains. Recents sits on the east petal and leaves settings on
    // the west one, which makes two and so no sole action.
    EXPECT_EQ(policy({ Action::reactions }).soleReadyAction(), Action::reactions);
    EXPECT_EQ(policy({}, true).soleReadyAction(), std::nullopt); // stop and settings
    EXPECT_EQ(policy({ Action::recents }).soleReadyAction(), std::nullopt);
    EXPECT_EQ(policy().soleReadyAction(), std::nullopt);
}

TEST(FamilyWheelPolicy, HitTest)
{
    struct Case {
        const char* name;
        Reach reach;
        QPointF displacement;
        Region expected;
        double deadZone = 20;
        QPointF offset = {};
    };
    // The rim is at 105. Limited reaches of 180, infinity and NaN all end at 105 + 108 = 213, and
    // a negative reach ends at the rim itself. The cog is tested before the hub and the reach: it
    // still wins with a 200-point hub covering it, and it works although it lies outside the rim.
    // When both axes are equal, as at (50, -50), the vertical petal wins. The offset is subtracted
    // first, so a press at (0, 0) with offset (50, 0) is measured as (-50, 0), which is west.
    const Case cases[] = {
        { "zero is the hub", Reach::limited(180), { 0, 0 }, Region::center },
        { "hub edge is inclusive", Reach::limited(180), { 36.75, 0 }, Region::center },
        { "just past the hub", Reach::limited(180), { 36.76, 0 }, Region::east },
        { "cog centre beyond the rim", Reach::limited(180), { -96.6, 96.6 }, Region::settingsCog },
        { "inside the cog's radius", Reach::limited(180), { -96.6, 96.6 + 18.9 }, Region::settingsCog },
        { "just outside the cog", Reach::limited(180), { -96.6, 96.6 + 19.1 }, Region::south },
        { "cog wins over a large hub", Reach::limited(180), { -96.6, 96.6 }, Region::settingsCog, 200 },
        { "diagonal up goes north", Reach::limited(180), { 50, -50 }, Region::north },
        { "diagonal down goes south", Reach::limited(180), { 50, 50 }, Region::south },
        { "left is west", Reach::limited(180), { -50, 0 }, Region::west },
        { "limited reach edge", Reach::limited(180), { 213, 0 }, Region::east },
        { "beyond limited reach", Reach::limited(180), { 213.01, 0 }, Region::outside },
        { "negative reach: rim is the limit", Reach::limited(-5), { 0, -105 }, Region::north },
        { "negative reach: past the rim", Reach::limited(-5), { 0, -105.01 }, Region::outside },
        { "infinite reach: 108 beyond", Reach::limited(kInf), { 213, 0 }, Region::east },
        { "infinite reach: past 108", Reach::limited(kInf), { 213.01, 0 }, Region::outside },
        { "NaN reach: 108 beyond", Reach::limited(kNaN), { -213, 0 }, Region::west },
        { "NaN reach: past 108", Reach::limited(kNaN), { -213.01, 0 }, Region::outside },
        { "on icons at the rim", Reach::onIcons(), { 105, 0 }, Region::east },
        { "on icons just past the rim", Reach::onIcons(), { 105.000001, 0 }, Region::outside },
        { "unlimited", Reach::unlimited(), { 0, 1e7 }, Region::south },
        { "offset wheel: the press point is off-centre", Reach::limited(180), { 0, 0 }, Region::west, 20,
            { 50, 0 } },
        { "offset wheel: its drawn centre is the hub", Reach::limited(180), { 50, 0 }, Region::center, 20,
            { 50, 0 } },
        { "NaN x", Reach::unlimited(), { kNaN, 0 }, Region::outside },
        { "infinite y", Reach::unlimited(), { 0, -kInf }, Region::outside },
        { "NaN offset", Reach::unlimited(), { 10, 0 }, Region::outside, 20, { kNaN, 0 } },
    };
    for (const Case& c : cases) {
        const FamilyWheelPolicy p = policy(everything, false, std::nullopt,
            preferences(c.reach, CenterChoice::lastUsed(Action::voice), 210, c.deadZone), c.offset);
        const Selection s = p.rawSelection(c.displacement);
        EXPECT_EQ(s.region, c.expected) << c.name;
        EXPECT_EQ(s.action, p.action(s.region)) << c.name;
        // Without a previous selection there is nothing to hold, so both ways of asking must agree
        // on every row.
        EXPECT_EQ(p.selection(c.displacement, std::nullopt), s) << c.name;
    }
}

TEST(FamilyWheelPolicy, HysteresisHoldsNearBoundaries)
{
    struct Case {
        const char* name;
        FamilyWheelActionSet actions;
        std::optional<Selection> previous;
        QPointF displacement;
        Selection expected;
    };
    const FamilyWheelActionSet noScreenshot { Action::voice, Action::clipboard };
    // At (51, -50) the raw answer is east, since 51 exceeds 50, but a previous north holds; at
    // (53, -50) it gives way. Around the hub edge of 36.75 the hub holds at 38.75, 2 points out,
    // and lets go at 39.75; from the other side the petal holds at 34.75 and lets go at 33. Only
    // the region is taken from the previous selection. Its action is worked out again, so a stale
    // cancel on north comes back as screenshot, and a petal that now cancels is not held.
    const Case cases[] = {
        { "north holds near the diagonal", everything, Selection { Action::screenshot, Region::north },
            { 51, -50 }, { Action::screenshot, Region::north } },
        { "north gives way past the band", everything, Selection { Action::screenshot, Region::north },
            { 53, -50 }, { Action::clipboard, Region::east } },
        { "a petal on the other side never holds", everything, Selection { Action::reactions, Region::west },
            { 51, -50 }, { Action::clipboard, Region::east } },
        { "a petal that now cancels never holds", noScreenshot,
            Selection { Action::screenshot, Region::north }, { 51, -50 },
            { Action::clipboard, Region::east } },
        { "hub holds 2 points outside its edge", everything, Selection { Action::voice, Region::center },
            { 38.75, 0 }, { Action::voice, Region::center } },
        { "hub gives way 3 points outside", everything, Selection { Action::voice, Region::center },
            { 39.75, 0 }, { Action::clipboard, Region::east } },
        { "petal holds just inside the hub", everything, Selection { Action::clipboard, Region::east },
            { 34.75, 0 }, { Action::clipboard, Region::east } },
        { "petal gives way deeper in the hub", everything, Selection { Action::clipboard, Region::east },
            { 33, 0 }, { Action::voice, Region::center } },
        { "the held action is recomputed", everything, Selection { Action::cancel, Region::north },
            { 51, -50 }, { Action::screenshot, Region::north } },
        { "outside is never held against", everything, Selection { Action::screenshot, Region::north },
            { 0, -300 }, { Action::cancel, Region::outside } },
        { "a previous outside never holds", everything, Selection { Action::cancel, Region::outside },
            { 0, -50 }, { Action::screenshot, Region::north } },
        { "a previous cog never holds", everything, Selection { Action::settings, Region::settingsCog },
            { -96.6, 96.6 + 19.5 }, { Action::voice, Region::south } },
        { "the cog is entered at once", everything, Selection { Action::voice, Region::south },
            { -96.6, 96.6 }, { Action::settings, Region::settingsCog } },
        { "no previous selection", everything, std::nullopt, { 51, -50 },
            { Action::clipboard, Region::east } },
    };
    for (const Case& c : cases)
        EXPECT_EQ(policy(c.actions).selection(c.displacement, c.previous), c.expected) << c.name;
}

TEST(FamilyWheelPolicy, HysteresisMeasuresFromTheDrawnCentre)
{
    const FamilyWheelPolicy p = policy(everything, false, std::nullopt, preferences(), { 100, -40 });
    const Selection north { Action::screenshot, Region::north };
    // Subtracting the offset gives 151 - 100 = 51 and -90 + 40 = -50, the point where north holds
    // in the table above. The next line gives (53, -50), where it lets go.
    EXPECT_EQ(p.selection(QPointF(151, -90), north), north);
    EXPECT_EQ(p.selection(QPointF(153, -90), north), (Selection { Action::clipboard, Region::east }));
}

TEST(FamilyWheelPolicy, HugeWheelsStillAnswer)
{
    // The size has no upper bound; a wheel far larger than any screen still hit-tests sanely.
    const FamilyWheelPolicy p = policy(everything, false, std::nullopt,
        preferences(Reach::limited(180), CenterChoice::lastUsed(Action::voice), 1e300));
    EXPECT_EQ(p.rawSelection({ 0, 0 }).region, Region::center);
    // The hub ends at 0.175e300 and the rim at 0.5e300, so 0.3e300 lies on a petal and 0.6e300
    // outside. Squaring such a length overflows a double to infinity, so a distance taken as a
    // plain sum of squares would break these answers.
    EXPECT_EQ(p.rawSelection({ 0.3e300, 0 }).region, Region::east);
    EXPECT_EQ(p.rawSelection({ 0.6e300, 0 }).region, Region::outside);
}
