#include "Family/SystemHoldExclusions.h"

#include "Platform/Fake/FakeAccessibility.h"
#include "Platform/Fake/FakeDesktop.h"
#include "Platform/Fake/ManualClock.h"
#include "support/TestSupport.h"

using namespace std::chrono_literals;
using Platform::FakeAccessibility;

namespace {

constexpr qint64 kSelf = 100;
constexpr qint64 kSibling = 200;
constexpr qint64 kEditor = 300;
constexpr qint64 kViewer = 400;
const QPointF kPoint(500, 500);
const QRectF kFull(0, 0, 1920, 1080);

struct World {
    World()
    {
        workspace.ownPid = kSelf;
        workspace.running = {kSelf, kSibling, kEditor};
        workspace.identifiers = { { kSelf, "com.larkwen.quillvox" }, { kSibling, "dev.larkwen.stashwell" },
            { kEditor, "gedit" }, { kViewer, "eog" } };
        workspace.frontmost = kEditor;
        exclusions.screens = [this] { return screens; };
        // An ordinary text document under the point, in the editor's window.
        windowUnderPoint(kEditor, 1);
        accessibility.atPoint = accessibility.makeElement(kEditor, "document-text");
    }
    void windowUnderPoint(qint64 pid, quint64 id, bool panel = false)
    {
        workspace.windows.append({ kFull, Platform::WindowInfo { id, pid, panel, kFull } });
    }
    bool yield(bool enabled, bool excludeOwn, std::chrono::milliseconds pressedAgo = 0ms)
    {
        return exclusions.shouldYield(kPoint, enabled, excludeOwn, clock.monotonicNow() - pressedAgo);
    }

    Platform::ManualClock clock;
    Platform::FakeWorkspace workspace;
    FakeAccessibility accessibility;
    SystemHoldExclusions exclusions { workspace, accessibility, clock };
    QList<SystemHoldExclusions::Screen> screens{{kFull, QRectF(0, 30, 1920, 1050)}};
};

TEST(SystemHoldExclusions, WindowsOfTheFamilyAndOfThisProgram)
{
    struct Case {
        const char* name;
        qint64 windowPid;
        bool enabled, excludeOwn, expected;
    };
    const Case cases[] = {
        {"sibling window, disabled", kSibling, false, false, true},
        {"sibling window, excluding own", kSibling, false, true, true},
        {"own window, excluding own", kSelf, false, true, true},
        {"own window, not excluded, disabled: taken", kSelf, false, false, false},
        {"own window, not excluded, enabled: on to the system checks", kSelf, true, false, false},
        {"ordinary window, disabled: taken", kEditor, false, true, false},
        {"ordinary window, enabled, plain text", kEditor, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        World w;
        w.windowUnderPoint(c.windowPid, 7);
        EXPECT_EQ(w.yield(c.enabled, c.excludeOwn), c.expected);
    }

    // A window of ours that another program's window covers at the point does not count as ours,
    // and one on top does, popup or overlay alike.
    World w;
    w.windowUnderPoint(kSelf, 7);
    w.windowUnderPoint(kEditor, 8);
    EXPECT_FALSE(w.yield(false, true));
    w.windowUnderPoint(kSelf, 9);
    EXPECT_TRUE(w.yield(false, true));
    // Not excluded, a window of ours goes on to the system checks, but we never ask ourselves
    // about it (we would wait for our own answer): it is taken.
    EXPECT_FALSE(w.yield(true, false));
    EXPECT_TRUE(w.accessibility.hitTests.isEmpty());
}

TEST(SystemHoldExclusions, FrontProgramsPanelsAndScreenStrips)
{
    struct Case {
        const char* name;
        std::function<void(World&)> setup;
        bool expected;
    };
    const Case cases[] = {
        { "dock in front", [](World& w) { w.workspace.identifiers[kEditor] = "plank"; }, true },
        { "launcher in front", [](World& w) { w.workspace.identifiers[kEditor] = "rofi"; }, true },
        { "name that only starts like a dock",
            [](World& w) { w.workspace.identifiers[kEditor] = "plankton"; }, false },
        { "a Mac design program's name means nothing here",
            [](World& w) { w.workspace.identifiers[kEditor] = "com.adobe.Photoshop"; }, false },
        { "panel under the point", [](World& w) { w.windowUnderPoint(kEditor, 9, true); }, true },
        { "top strip of a second screen",
            [](World& w) {
                w.screens.append({ QRectF(480, 490, 100, 100), QRectF(480, 520, 100, 70) });
            },
            true },
        { "not trusted", [](World& w) { w.accessibility.trusted = false; }, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        World w;
        c.setup(w);
        EXPECT_EQ(w.yield(true, true), c.expected);
        EXPECT_FALSE(w.yield(false, true)) << "with yielding off only family windows are left alone";
    }
}

TEST(SystemHoldExclusions, AccessibilityWalkFindsControlsAndPasswordFieldsWithinSixElements)
{
    // A chain of elements under the point: leaf, parent, grandparent, ...
    auto chain = [](World& w, const QStringList& roles) {
        FakeAccessibility::ElementPtr child;
        FakeAccessibility::ElementPtr leaf;
        for (const QString& role : roles) {
            auto e = w.accessibility.makeElement(kEditor, role);
            if (child)
                child->parent = e;
            else
                leaf = e;
            child = e;
        }
        w.accessibility.atPoint = leaf;
        return leaf;
    };
    struct Case {
        const char* name;
        QStringList roles;
        QString leafSubrole;
        bool expected;
    };
    const Case cases[] = {
        {"button", {"AXButton"}, {}, true},
        {"plain text field", {"AXTextField", "AXButton"}, {}, false},
        {"password field", {"AXTextField"}, "AXSecureTextField", true},
        {"secure role", {"AXSecureTextField"}, {}, true},
        {"button five levels up", {"a", "b", "c", "d", "e", "AXButton"}, {}, true},
        {"button six levels up", {"a", "b", "c", "d", "e", "f", "AXButton"}, {}, false},
        {"no parent", {"a"}, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        World w;
        chain(w, c.roles)->subrole = c.leafSubrole;
        EXPECT_EQ(w.yield(true, true), c.expected);
        // Only the program of the window under the point is asked, with the whole budget.
        ASSERT_EQ(w.accessibility.hitTests.size(), 1);
        EXPECT_EQ(w.accessibility.hitTests[0].point, kPoint);
        EXPECT_EQ(w.accessibility.hitTests[0].pid, kEditor);
        EXPECT_EQ(w.accessibility.hitTests[0].window, kFull);
        EXPECT_EQ(w.accessibility.hitTests[0].budget, 35ms);
        // The hit test runs on the short timeout, each element on a shorter one; the old limit returns.
        ASSERT_GE(w.accessibility.timeoutsSet.size(), 2);
        EXPECT_EQ(w.accessibility.timeoutsSet.first(), 12ms);
        EXPECT_EQ(w.accessibility.timeoutsSet[1], 8ms);
        EXPECT_EQ(w.accessibility.callTimeout, 800ms);
    }

    World none;
    none.accessibility.atPoint.reset();
    EXPECT_FALSE(none.yield(true, true));

    // A button of a window that another window covers is not what the press lands on: the
    // covering window's program is asked, and has nothing there.
    World covered;
    chain(covered, { "AXButton" });
    covered.windowUnderPoint(kViewer, 2);
    EXPECT_FALSE(covered.yield(true, true));
    ASSERT_EQ(covered.accessibility.hitTests.size(), 1);
    EXPECT_EQ(covered.accessibility.hitTests[0].pid, kViewer);

    // Nothing but the desktop under the point: nobody is asked, and the press is taken.
    World bare;
    bare.workspace.windows.clear();
    chain(bare, { "AXButton" });
    EXPECT_FALSE(bare.yield(true, true));
    EXPECT_TRUE(bare.accessibility.hitTests.isEmpty());
}

TEST(SystemHoldExclusions, ASlowWalkRunsOutOfTimeAndTakesThePress)
{
    World w;
    auto leaf = w.accessibility.makeElement(kEditor, "a");
    leaf->parent = w.accessibility.makeElement(kEditor, "AXButton");
    w.accessibility.atPoint = leaf;
    // Every call takes 20 ms: the hit test and the first role fit in 35 ms, the parent's role does not.
    w.accessibility.onCall = [&] { w.clock.advance(20ms); };
    EXPECT_FALSE(w.yield(true, true));

    // A hit test that alone uses the budget ends the walk before the first element.
    World slow;
    slow.accessibility.atPoint = slow.accessibility.makeElement(kEditor, "AXButton");
    slow.accessibility.onCall = [&] { slow.clock.advance(40ms); };
    EXPECT_FALSE(slow.yield(true, true));

    // The budget counts from the press: a press the main thread reached 30 ms late leaves the
    // hit test 5 ms, and one reached after 35 ms is taken without asking anyone.
    World late;
    late.accessibility.atPoint = late.accessibility.makeElement(kEditor, "AXButton");
    EXPECT_TRUE(late.yield(true, true, 30ms));
    ASSERT_EQ(late.accessibility.hitTests.size(), 1);
    EXPECT_EQ(late.accessibility.hitTests[0].budget, 5ms);
    EXPECT_FALSE(late.yield(true, true, 35ms));
    EXPECT_EQ(late.accessibility.hitTests.size(), 1);
}

TEST(SystemHoldExclusions, LegacySnaprillIsAnyCopyWithoutProtocolOne)
{
    World w;
    EXPECT_FALSE(w.exclusions.legacySnaprillRunning());
    w.workspace.programs = {{10, "dev.larkwen.snaprill"}, {11, "dev.larkwen.snaprill"}, {12, "gedit"}};
    w.workspace.programInfo[10]["X-Tovren-Family-Protocol"] = "1";
    w.workspace.programInfo[11]["X-Tovren-Family-Protocol"] = "1";
    EXPECT_FALSE(w.exclusions.legacySnaprillRunning());
    w.workspace.programInfo[11].clear();
    EXPECT_TRUE(w.exclusions.legacySnaprillRunning());
    w.workspace.programInfo[11]["X-Tovren-Family-Protocol"] = "2";
    EXPECT_TRUE(w.exclusions.legacySnaprillRunning());
    w.workspace.programInfo[11]["X-Tovren-Family-Protocol"] = "one";
    EXPECT_TRUE(w.exclusions.legacySnaprillRunning());
}

} // namespace
