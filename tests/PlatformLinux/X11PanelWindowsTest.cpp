// Floating panels on the real X server: their window-manager hints, the focus they leave alone or
// hand back, and the compositing manager followed as it comes and goes.
#include "Platform/Linux/X11PanelWindows.h"

#include "support/PrivateDisplay.h"
#include "support/TestSupport.h"

#include <QGuiApplication>
#include <QRasterWindow>
#include <QSignalSpy>
#include <cstdlib>
#include <xcb/xcb.h>

namespace {

xcb_connection_t* qtConnection()
{
    return qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
}

xcb_atom_t atom(const char* name)
{
    auto* reply = xcb_intern_atom_reply(
        qtConnection(), xcb_intern_atom(qtConnection(), 0, uint16_t(qstrlen(name)), name), nullptr);
    const xcb_atom_t value = reply ? reply->atom : 0;
    std::free(reply);
    return value;
}

QList<xcb_atom_t> atomsOf(const QWindow& window, const char* property)
{
    auto* reply = xcb_get_property_reply(qtConnection(),
        xcb_get_property(
            qtConnection(), 0, xcb_window_t(window.winId()), atom(property), XCB_ATOM_ATOM, 0, 64),
        nullptr);
    QList<xcb_atom_t> atoms;
    if (reply && reply->format == 32) {
        const auto* data = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply));
        atoms = QList<xcb_atom_t>(data, data + xcb_get_property_value_length(reply) / 4);
    }
    std::free(reply);
    return atoms;
}

quint32 desktopOf(const QWindow& window)
{
    auto* reply = xcb_get_property_reply(qtConnection(),
        xcb_get_property(qtConnection(), 0, xcb_window_t(window.winId()), atom("_NET_WM_DESKTOP"),
            XCB_ATOM_CARDINAL, 0, 1),
        nullptr);
    quint32 value = 0;
    if (reply && reply->format == 32 && xcb_get_property_value_length(reply) == 4)
        value = *static_cast<const quint32*>(xcb_get_property_value(reply));
    std::free(reply);
    return value;
}

bool overrideRedirect(const QWindow& window)
{
    auto* reply = xcb_get_window_attributes_reply(
        qtConnection(), xcb_get_window_attributes(qtConnection(), xcb_window_t(window.winId())), nullptr);
    const bool value = reply && reply->override_redirect;
    std::free(reply);
    return value;
}

// Asks the window manager to add or remove one state of a shown window, as a pager would.
void askState(const QWindow& window, bool add, const char* state)
{
    xcb_client_message_event_t message {};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = xcb_window_t(window.winId());
    message.type = atom("_NET_WM_STATE");
    message.data.data32[0] = add ? 1 : 0;
    message.data.data32[1] = atom(state);
    message.data.data32[3] = 2;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(qtConnection())).data->root;
    xcb_send_event(qtConnection(), 0, root,
        XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
        reinterpret_cast<const char*>(&message));
    xcb_flush(qtConnection());
}

class Plain final : public QRasterWindow {
protected:
    void paintEvent(QPaintEvent*) override { }
};

TEST(X11PanelWindows, FloatingPanelsStayAboveOnEveryWorkspaceOutOfTheTaskbarWithoutTakingTheFocus)
{
    TOVREN_REQUIRE(TestSupport::missingDisplay());
    Platform::X11PanelWindows panels;
    Plain owner;
    owner.setGeometry(100, 100, 300, 200);
    owner.show();
    owner.requestActivate();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return panels.focusedWindow() == owner.winId(); }));

    // Shown twice: the window manager forgets a hidden window's state, the port writes it again.
    Plain panel;
    panels.preparePanel(panel, Platform::PanelInput::Clicks, Platform::PanelLayer::Floating);
    panel.setGeometry(500, 100, 120, 40);
    // Above, on every workspace (sticky, as the window manager says it: openbox keeps the
    // desktop), out of the taskbar and the pager.
    QString missing;
    const auto floats = [&] {
        const auto state = atomsOf(panel, "_NET_WM_STATE");
        missing.clear();
        for (const char* wanted :
            { "_NET_WM_STATE_ABOVE", "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER" })
            if (!state.contains(atom(wanted)))
                missing += QString::fromLatin1(wanted) + QLatin1Char(' ');
        if (!state.contains(atom("_NET_WM_STATE_STICKY")) && desktopOf(panel) != 0xFFFFFFFF)
            missing += QStringLiteral("sticky");
        return missing.isEmpty();
    };
    for (int showing = 0; showing < 2; ++showing) {
        panel.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
        // Read as the window manager keeps it, once it has taken the window in.
        EXPECT_TRUE(TestSupport::waitUntil(floats))
            << "showing " << showing << " lacks " << missing.toStdString();
        EXPECT_FALSE(overrideRedirect(panel));
        TestSupport::drainEvents();
        EXPECT_EQ(panels.focusedWindow(), owner.winId()) << "the panel took the focus";
        panel.hide();
        TestSupport::drainEvents();
    }

    // Shown again in the next turn, as a busy program does: the window manager may let the hidden
    // window go (and wipe its state) after the state for the next showing was written, or drop
    // the showing altogether.
    for (int showing = 0; showing < 5; ++showing) {
        panel.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel)) << "quick showing " << showing;
        panel.hide();
        TestSupport::drainEvents();
        panel.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel)) << "shown again, quick showing " << showing;
        EXPECT_TRUE(TestSupport::waitUntil(floats))
            << "quick showing " << showing << " lacks " << missing.toStdString();
        panel.hide();
        TestSupport::drainEvents();
    }
}

TEST(X11PanelWindows, AWindowsTaskbarEntryFollowsWhatItIsToldBeforeAndWhileItIsShown)
{
    TOVREN_REQUIRE(TestSupport::missingDisplay());
    Platform::X11PanelWindows panels;
    const xcb_atom_t skipTaskbar = atom("_NET_WM_STATE_SKIP_TASKBAR");
    const xcb_atom_t skipPager = atom("_NET_WM_STATE_SKIP_PAGER");
    const xcb_atom_t above = atom("_NET_WM_STATE_ABOVE");
    const auto skips = [&](const QWindow& window) {
        const auto state = atomsOf(window, "_NET_WM_STATE");
        EXPECT_EQ(state.contains(skipTaskbar), state.contains(skipPager)) << "taskbar and pager differ";
        return state.contains(skipTaskbar);
    };
    // The window manager writes the whole state again at any change: what it writes after
    // another state flips shows what it keeps, not what was written to the window.
    const auto keptByTheManager = [&](const QWindow& window) {
        // A panel just shown asks the window manager for its state once it is mapped: the flip
        // comes after that.
        TestSupport::drainEvents();
        const bool wasAbove = atomsOf(window, "_NET_WM_STATE").contains(above);
        askState(window, !wasAbove, "_NET_WM_STATE_ABOVE");
        EXPECT_TRUE(TestSupport::waitUntil(
            [&] { return atomsOf(window, "_NET_WM_STATE").contains(above) != wasAbove; }));
        return skips(window);
    };

    // An ordinary window, and a floating panel that stands in for one (the Thoughts).
    Plain ordinary;
    ordinary.setGeometry(100, 100, 300, 200);
    Plain panel;
    panels.preparePanel(panel, Platform::PanelInput::Clicks, Platform::PanelLayer::Floating);
    panel.setGeometry(500, 100, 200, 200);
    for (QWindow* window : { static_cast<QWindow*>(&ordinary), static_cast<QWindow*>(&panel) }) {
        SCOPED_TRACE(window == &panel ? "panel" : "ordinary window");
        // Told before it is first shown.
        panels.setShownInTaskbar(*window, false);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        EXPECT_TRUE(keptByTheManager(*window));

        // Told while shown, either way.
        panels.setShownInTaskbar(*window, true);
        ASSERT_TRUE(TestSupport::waitUntil([&] { return !skips(*window); }));
        EXPECT_FALSE(keptByTheManager(*window));
        panels.setShownInTaskbar(*window, false);
        ASSERT_TRUE(TestSupport::waitUntil([&] { return skips(*window); }));
        EXPECT_TRUE(keptByTheManager(*window));

        // Told while hidden, it holds at the next showing.
        window->hide();
        TestSupport::drainEvents();
        panels.setShownInTaskbar(*window, true);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        EXPECT_FALSE(keptByTheManager(*window));
        window->hide();
        TestSupport::drainEvents();
    }

    // Shown again in the next turn, as a busy program does: shown, and still out of the taskbar.
    panels.setShownInTaskbar(ordinary, false);
    for (int showing = 0; showing < 5; ++showing) {
        ordinary.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&ordinary)) << "showing " << showing;
        ordinary.hide();
        TestSupport::drainEvents();
        ordinary.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&ordinary)) << "shown again, showing " << showing;
        EXPECT_TRUE(TestSupport::waitUntil([&] { return skips(ordinary); })) << "showing " << showing;
        ordinary.hide();
        TestSupport::drainEvents();
    }
}

TEST(X11PanelWindows, OverlaysBypassTheWindowManagerAndLetClicksThrough)
{
    TOVREN_REQUIRE(TestSupport::missingDisplay());
    Platform::X11PanelWindows panels;
    Plain overlay;
    panels.preparePanel(overlay, Platform::PanelInput::PassThrough, Platform::PanelLayer::Overlay);
    EXPECT_TRUE(overlay.flags().testFlag(Qt::WindowTransparentForInput));
    EXPECT_TRUE(overlay.flags().testFlag(Qt::WindowDoesNotAcceptFocus));
    overlay.setGeometry(0, 0, 200, 200);
    overlay.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&overlay));
    EXPECT_TRUE(overrideRedirect(overlay));
    // Placed exactly where asked: no window manager moved it.
    EXPECT_EQ(overlay.position(), QPoint(0, 0));
}

TEST(X11PanelWindows, AKeyboardPanelTakesTheFocusAndHandsItBack)
{
    TOVREN_REQUIRE(TestSupport::missingDisplay());
    Platform::X11PanelWindows panels;
    Plain owner;
    owner.setGeometry(100, 100, 300, 200);
    owner.show();
    owner.requestActivate();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return panels.focusedWindow() == owner.winId(); }));
    const quint64 before = panels.focusedWindow();

    Plain chooser;
    panels.preparePanel(chooser, Platform::PanelInput::Keys, Platform::PanelLayer::Floating);
    chooser.setGeometry(450, 120, 200, 300);
    chooser.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&chooser));
    panels.takeFocus(chooser);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return chooser.isActive(); }));
    chooser.hide();
    panels.giveFocusBack(before);
    EXPECT_TRUE(TestSupport::waitUntil([&] { return panels.focusedWindow() == before; }));
    // A window that is gone is left alone.
    panels.giveFocusBack(0x7fffff0);
}

TEST(X11PanelWindows, CompositingFollowsTheManagerAsItStartsAndStops)
{
    TOVREN_REQUIRE(TestSupport::missingDisplay());
    TestSupport::PrivateDisplay display(TestSupport::PrivateDisplay::Compositor::None);
    TOVREN_REQUIRE(display.missing());
    // The port watches the display named by DISPLAY when it is made.
    const QByteArray shared = qgetenv("DISPLAY");
    qputenv("DISPLAY", display.name().toLatin1());
    Platform::X11PanelWindows panels;
    qputenv("DISPLAY", shared);

    EXPECT_FALSE(panels.compositing());
    QSignalSpy changes(&panels, &Platform::PanelWindows::compositingChanged);
    ASSERT_TRUE(display.setCompositor(true));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return panels.compositing(); }));
    ASSERT_TRUE(display.setCompositor(false));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !panels.compositing(); }));
    ASSERT_EQ(changes.count(), 2);
    EXPECT_EQ(changes.at(0).at(0).toBool(), true);
    EXPECT_EQ(changes.at(1).at(0).toBool(), false);
}

} // namespace

namespace {

TEST(X11PanelWindows, AnOverlayMovedAndRaisedByAnotherClientIsWhereTheServerPutsIt)
{
    TOVREN_REQUIRE(TestSupport::missingDisplay());
    Platform::X11PanelWindows panels;
    // A window no window manager takes in, as the overlays are.
    Plain overlay;
    overlay.setFlags(Qt::BypassWindowManagerHint | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    overlay.setGeometry(40, 60, 100, 80);
    overlay.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&overlay));
    // Qt takes the position the server's events give for such a window, not a second asking.
    xcb_connection_t* other = xcb_connect(nullptr, nullptr);
    ASSERT_FALSE(xcb_connection_has_error(other));
    const struct {
        int x;
        int y;
    } moves[] = { { 300, 200 }, { 0, 0 }, { 517, 33 } };
    for (const auto& move : moves) {
        const uint32_t values[] = { uint32_t(move.x), uint32_t(move.y), XCB_STACK_MODE_ABOVE };
        xcb_configure_window(other, xcb_window_t(overlay.winId()),
            XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_STACK_MODE, values);
        xcb_flush(other);
        EXPECT_TRUE(TestSupport::waitUntil([&] { return overlay.position() == QPoint(move.x, move.y); }))
            << "at " << overlay.position().x() << ", " << overlay.position().y();
    }
    // A raise alone leaves it where it is.
    const uint32_t above = XCB_STACK_MODE_ABOVE;
    xcb_configure_window(other, xcb_window_t(overlay.winId()), XCB_CONFIG_WINDOW_STACK_MODE, &above);
    xcb_flush(other);
    TestSupport::drainEvents();
    EXPECT_EQ(overlay.geometry(), QRect(517, 33, 100, 80));
    xcb_disconnect(other);
}

} // namespace
