// The pointer followed through XInput 2's raw motion while watched, with the pointer moved as a
// real mouse moves it (XTest), over the root window and over a window alike.
#include "Platform/Linux/XInputPointerMotion.h"

#include "support/TestSupport.h"

#include <QGuiApplication>
#include <QRasterWindow>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <memory>

namespace {

// A mouse on a connection of its own, so that its moves come from a device, as a user's do.
class TestMouse {
public:
    TestMouse()
        : m_display(XOpenDisplay(nullptr))
    {
    }
    ~TestMouse()
    {
        if (m_display)
            XCloseDisplay(m_display);
    }
    bool isOpen() const { return m_display != nullptr; }
    void moveTo(QPoint to)
    {
        XTestFakeMotionEvent(m_display, -1, to.x(), to.y(), CurrentTime);
        XSync(m_display, False);
    }

private:
    Display* m_display;
};

TEST(XInputPointerMotion, ReportsMovesEverywhereWhileWatchedAndNothingOtherwise)
{
    TOVREN_REQUIRE(TestSupport::missingDisplay());
    TestMouse mouse;
    ASSERT_TRUE(mouse.isOpen());
    Platform::XInputPointerMotion motion;
    ASSERT_TRUE(motion.isAvailable());
    QList<QPointF> reports;
    motion.setHandler([&](QPointF at) { reports.append(at); });

    // Not watched: nothing is reported. Watching starts with where the pointer is, once.
    mouse.moveTo(QPoint(30, 40));
    mouse.moveTo(QPoint(35, 45));
    EXPECT_FALSE(motion.lastLocation());
    motion.setWatching(true);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !reports.isEmpty(); }));
    EXPECT_EQ(reports, QList<QPointF> { QPointF(35, 45) });

    // Moves over the root window and over a window reach us; the last report is
    // where the pointer came to rest.
    QRasterWindow other;
    other.setGeometry(200, 200, 160, 120);
    other.show();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return other.isExposed(); }));
    for (const QPoint to : { QPoint(100, 90), QPoint(250, 260), QPoint(260, 270) }) {
        mouse.moveTo(to);
        ASSERT_TRUE(TestSupport::waitUntil([&] { return reports.last() == QPointF(to); }))
            << to.x() << "," << to.y();
    }
    EXPECT_EQ(motion.lastLocation(), QPointF(260, 270));

    // Stopped: a move already on its way and later moves are not reported; watched again, it
    // starts afresh from where the pointer is now.
    mouse.moveTo(QPoint(300, 300));
    motion.setWatching(false);
    const qsizetype seen = reports.size();
    mouse.moveTo(QPoint(310, 310));
    motion.setWatching(true);
    EXPECT_FALSE(motion.lastLocation()) << "what was known before is out of date";
    ASSERT_TRUE(TestSupport::waitUntil([&] { return reports.last() == QPointF(310, 310); }));
    EXPECT_EQ(reports.mid(seen), QList<QPointF> { QPointF(310, 310) });
}

} // namespace
