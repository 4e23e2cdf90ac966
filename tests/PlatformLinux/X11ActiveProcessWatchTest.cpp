// The frontmost process kept from the X server's announcements, while real windows come and go
// on the test desktop. The watch's own answer is looked at: the workspace would hide a watch that
// never vouches by reading the properties itself.
#include "Platform/Linux/X11ActiveProcessWatch.h"

#include "EditorFixture.h"
#include "Platform/Linux/X11Desktop.h"
#include "support/TestSupport.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <xcb/xcb.h>

namespace {

using Kept = std::optional<std::optional<qint64>>;

Kept kept(std::optional<qint64> pid)
{
    return Kept(pid);
}

// A bare window on a connection of the test's own, which names its process only when told to.
class BareWindow {
public:
    BareWindow()
        : m_x(xcb_connect(nullptr, nullptr))
    {
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_x)).data->root;
        m_window = xcb_generate_id(m_x);
        xcb_create_window(m_x, XCB_COPY_FROM_PARENT, m_window, m_root, 40, 40, 200, 120, 0,
            XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
        xcb_map_window(m_x, m_window);
        xcb_flush(m_x);
    }
    ~BareWindow() { xcb_disconnect(m_x); }

    // Asks the window manager to make it the active window once it manages it; answers whether it
    // is, with the window manager done with all it was told until then (see caughtUp()).
    bool activate()
    {
        if (!TestSupport::waitUntil([&] { return managed(); }))
            return false;
        xcb_client_message_event_t message {};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = m_window;
        message.type = atom("_NET_ACTIVE_WINDOW");
        message.data.data32[0] = 2;
        xcb_send_event(m_x, 0, m_root,
            XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
            reinterpret_cast<const char*>(&message));
        xcb_flush(m_x);
        return TestSupport::waitUntil([&] { return activeWindow() == m_window; }) && caughtUp();
    }
    // Waits until the window manager has handled everything it was sent before: it answers a new
    // title with the name it shows, in turn. The focus moves it makes for an activation (and for
    // an earlier test's windows) come to it as events too, and it writes the active window again
    // for each: a test that changes the active window itself does so only once they are done.
    bool caughtUp()
    {
        const QByteArray title = QByteArrayLiteral("bare window %1 %2")
                                     .replace("%1", QByteArray::number(m_window))
                                     .replace("%2", QByteArray::number(++m_titles));
        xcb_change_property(m_x, XCB_PROP_MODE_REPLACE, m_window, atom("_NET_WM_NAME"), atom("UTF8_STRING"),
            8, std::uint32_t(title.size()), title.constData());
        xcb_flush(m_x);
        return TestSupport::waitUntil([&] { return visibleName() == title; });
    }
    void namePid(std::uint32_t pid)
    {
        xcb_change_property(
            m_x, XCB_PROP_MODE_REPLACE, m_window, atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, 1, &pid);
        xcb_flush(m_x);
    }
    void destroy()
    {
        xcb_destroy_window(m_x, m_window);
        xcb_flush(m_x);
    }
    // What the window manager would write when nothing has the focus.
    void clearActiveWindow()
    {
        const xcb_window_t none = XCB_WINDOW_NONE;
        xcb_change_property(
            m_x, XCB_PROP_MODE_REPLACE, m_root, atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW, 32, 1, &none);
        xcb_flush(m_x);
    }
    // The server's clock now, from the announcement of a change to a property of this window.
    std::uint32_t serverTime()
    {
        const std::uint32_t propertyChanges = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_change_window_attributes(m_x, m_window, XCB_CW_EVENT_MASK, &propertyChanges);
        xcb_change_property(
            m_x, XCB_PROP_MODE_APPEND, m_window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, 0, nullptr);
        xcb_flush(m_x);
        std::uint32_t time = 0;
        while (xcb_generic_event_t* event = xcb_wait_for_event(m_x)) {
            const bool announcement = (event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY;
            if (announcement)
                time = reinterpret_cast<xcb_property_notify_event_t*>(event)->time;
            std::free(event);
            if (announcement)
                break;
        }
        return time;
    }
    // Whether the window manager lists the window among the windows it manages.
    bool managed()
    {
        const QByteArray list = property(m_root, "_NET_CLIENT_LIST", XCB_ATOM_WINDOW, 4096, 32);
        const auto* windows = reinterpret_cast<const xcb_window_t*>(list.constData());
        const qsizetype count = list.size() / qsizetype(sizeof(xcb_window_t));
        return std::find(windows, windows + count, m_window) != windows + count;
    }
    QByteArray visibleName()
    {
        return property(m_window, "_NET_WM_VISIBLE_NAME", XCB_GET_PROPERTY_TYPE_ANY, 256, 8);
    }
    xcb_window_t activeWindow()
    {
        const QByteArray value = property(m_root, "_NET_ACTIVE_WINDOW", XCB_ATOM_WINDOW, 1, 32);
        xcb_window_t active = XCB_WINDOW_NONE;
        if (value.size() >= qsizetype(sizeof active))
            std::memcpy(&active, value.constData(), sizeof active);
        return active;
    }

private:
    // The bytes of a property of `format` (nothing when it is missing or of another format),
    // at most `length` 32-bit units of them.
    QByteArray property(
        xcb_window_t window, const char* name, xcb_atom_t type, uint32_t length, uint8_t format)
    {
        xcb_get_property_reply_t* reply = xcb_get_property_reply(
            m_x, xcb_get_property(m_x, 0, window, atom(name), type, 0, length), nullptr);
        QByteArray bytes;
        if (reply && reply->format == format)
            bytes = QByteArray(static_cast<const char*>(xcb_get_property_value(reply)),
                xcb_get_property_value_length(reply));
        std::free(reply);
        return bytes;
    }

    xcb_atom_t atom(const char* name)
    {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            m_x, xcb_intern_atom(m_x, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
        const xcb_atom_t atom = reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
        std::free(reply);
        return atom;
    }

    xcb_connection_t* m_x;
    xcb_window_t m_root = XCB_WINDOW_NONE;
    xcb_window_t m_window = XCB_WINDOW_NONE;
    int m_titles = 0;
};

TEST(X11ActiveProcessWatch, FollowsTheActiveWindowFromProgramToProgram)
{
    TOVREN_REQUIRE(TestSupport::missingDisplay());
    const auto watch = Platform::X11ActiveProcessWatch::forThisDisplay();
    Platform::EwmhWorkspace workspace;
    EditorUnderTest first;
    EditorUnderTest second;
    if (const auto failure = first.start(workspace))
        FAIL() << failure->toStdString();
    if (const auto failure = second.start(workspace))
        FAIL() << failure->toStdString();
    EXPECT_TRUE(TestSupport::waitUntil([&] { return watch->frontmostProcess() == kept(second.pid()); }));

    ASSERT_TRUE(workspace.activate(first.pid()));
    EXPECT_TRUE(TestSupport::waitUntil([&] { return watch->frontmostProcess() == kept(first.pid()); }));
    EXPECT_EQ(workspace.frontmostProcess(), std::optional<qint64>(first.pid()));
    // The copy for another thread answers from the same watch.
    EXPECT_EQ(workspace.forAnotherThread()->frontmostProcess(), std::optional<qint64>(first.pid()));
}

TEST(X11ActiveProcessWatch, FollowsAWindowThatNamesItsProcessLateAndItsEnd)
{
    TOVREN_REQUIRE(TestSupport::missingDisplay());
    const auto watch = Platform::X11ActiveProcessWatch::forThisDisplay();
    BareWindow window;
    ASSERT_TRUE(window.activate());
    // Active, but no process named yet: nothing, vouched for.
    EXPECT_TRUE(TestSupport::waitUntil([&] { return watch->frontmostProcess() == kept(std::nullopt); }));

    window.namePid(4242);
    EXPECT_TRUE(TestSupport::waitUntil([&] { return watch->frontmostProcess() == kept(4242); }));

    window.destroy();
    EXPECT_TRUE(TestSupport::waitUntil([&] {
        const Kept answer = watch->frontmostProcess();
        return answer && *answer != std::optional<qint64>(4242);
    }));
}

TEST(X11ActiveProcessWatch, NothingWhenNoWindowIsActive)
{
    TOVREN_REQUIRE(TestSupport::missingDisplay());
    const auto watch = Platform::X11ActiveProcessWatch::forThisDisplay();
    Platform::EwmhWorkspace workspace;
    EditorUnderTest editor;
    if (const auto failure = editor.start(workspace))
        FAIL() << failure->toStdString();
    EXPECT_TRUE(TestSupport::waitUntil([&] { return watch->frontmostProcess() == kept(editor.pid()); }));

    BareWindow desktop;
    desktop.clearActiveWindow();
    EXPECT_TRUE(TestSupport::waitUntil([&] { return watch->frontmostProcess() == kept(std::nullopt); }));
    EXPECT_EQ(workspace.frontmostProcess(), std::nullopt);
}

TEST(X11ActiveProcessWatch, StepsAsideForAChangeHeardOfElsewhereUntilItHasReadIt)
{
    TOVREN_REQUIRE(TestSupport::missingDisplay());
    const auto watch = Platform::X11ActiveProcessWatch::forThisDisplay();
    BareWindow window;
    window.namePid(4343);
    ASSERT_TRUE(window.activate());
    ASSERT_TRUE(TestSupport::waitUntil([&] { return watch->frontmostProcess() == kept(4343); }));

    // As the activation monitor does when it reads a change before the watch has.
    watch->announced(window.serverTime());
    EXPECT_EQ(watch->frontmostProcess(), std::nullopt);
    Platform::EwmhWorkspace workspace;
    EXPECT_EQ(workspace.frontmostProcess(), std::optional<qint64>(4343));

    window.clearActiveWindow();
    EXPECT_TRUE(TestSupport::waitUntil([&] { return watch->frontmostProcess() == kept(std::nullopt); }));
}

} // namespace
