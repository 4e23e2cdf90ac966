// Mouse presses of the whole session, watched on the test display while clicks are made through
// the XTest device, also while another client has the pointer grabbed.
#include "Platform/Linux/X11PressWatch.h"

#include "support/TestSupport.h"

#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <cstdlib>
#include <xcb/xcb.h>

namespace {

bool xdotool(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    return process.waitForFinished(10000) && process.exitCode() == 0;
}

QList<int> buttonsOf(const QSignalSpy& spy)
{
    QList<int> buttons;
    for (const QList<QVariant>& arguments : spy)
        buttons.append(arguments.value(0).toInt());
    return buttons;
}

// Lets whatever the server has sent arrive.
void settle()
{
    for (int turn = 0; turn < 5; ++turn) {
        QTest::qWait(40);
        TestSupport::drainEvents();
    }
}

TEST(X11PressWatch, ToldOfEveryButtonPressWhileWatchingEvenUnderAnotherClientsGrab)
{
    TOVREN_REQUIRE(TestSupport::missingDisplay());
    TOVREN_REQUIRE(TestSupport::missingProgram(QStringLiteral("xdotool")));
    Platform::X11PressWatch watch;
    QSignalSpy pressed(&watch, &Platform::PressWatch::pressed);
    ASSERT_TRUE(xdotool({ QStringLiteral("mousemove"), QStringLiteral("5"), QStringLiteral("5") }));
    ASSERT_TRUE(xdotool({ QStringLiteral("click"), QStringLiteral("1") }));
    settle();
    EXPECT_TRUE(pressed.isEmpty()) << "nothing is told before the watch starts";

    ASSERT_TRUE(watch.start());
    EXPECT_TRUE(watch.isWatching());
    settle();
    // Left and a side button; the wheel's steps are no presses. (The right and middle buttons
    // open the window manager's menus on the bare desktop.)
    for (const char* button : { "1", "4", "5", "8" })
        ASSERT_TRUE(xdotool({ QStringLiteral("click"), QString::fromLatin1(button) }));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return pressed.size() >= 2; }));
    settle();
    EXPECT_EQ(buttonsOf(pressed), (QList<int> { 0, 3 }));

    // Another client takes the pointer, as a program holding a press back does: its clicks are
    // still told.
    pressed.clear();
    xcb_connection_t* other = xcb_connect(nullptr, nullptr);
    ASSERT_FALSE(xcb_connection_has_error(other));
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(other)).data->root;
    xcb_grab_pointer_reply_t* grab = xcb_grab_pointer_reply(other,
        xcb_grab_pointer(other, 0, root, XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE,
            XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC, XCB_NONE, XCB_NONE, XCB_CURRENT_TIME),
        nullptr);
    ASSERT_TRUE(grab);
    EXPECT_EQ(grab->status, XCB_GRAB_STATUS_SUCCESS);
    std::free(grab);
    ASSERT_TRUE(xdotool({ QStringLiteral("click"), QStringLiteral("1") }));
    EXPECT_TRUE(TestSupport::waitUntil([&] { return pressed.size() >= 1; }));
    xcb_ungrab_pointer(other, XCB_CURRENT_TIME);
    xcb_flush(other);
    xcb_disconnect(other);
    settle();
    EXPECT_EQ(buttonsOf(pressed), (QList<int> { 0 }));

    // Stopped: nothing more, and started again it watches again.
    watch.stop();
    EXPECT_FALSE(watch.isWatching());
    pressed.clear();
    ASSERT_TRUE(xdotool({ QStringLiteral("click"), QStringLiteral("1") }));
    settle();
    EXPECT_TRUE(pressed.isEmpty());
    ASSERT_TRUE(watch.start());
    settle();
    ASSERT_TRUE(xdotool({ QStringLiteral("click"), QStringLiteral("1") }));
    EXPECT_TRUE(TestSupport::waitUntil([&] { return pressed.size() >= 1; }));
    EXPECT_EQ(buttonsOf(pressed), (QList<int> { 0 }));
}

} // namespace
