/*
 * Gives a test one X display to drive and look at: xdotool presses keys, xcb requests find and
 * close windows, and grabs picture the screen. A factory fixes the display's name and the other
 * calls reach the display through it. Window lookups open a short-lived connection and read the
 * lists the window manager keeps on the root window, so where nobody keeps them no window is
 * found. A factory hands back an object even when its display cannot be had, so missing() is to be
 * asked before the rest is used.
 */
#include "DesktopFixture.h"

#include "support/ProgramUnderTest.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTest>
#include <cstdlib>
#include <xcb/xcb.h>

std::unique_ptr<TestDesktop> TestDesktop::shared()
{
    auto desktop = std::make_unique<TestDesktop>();
    desktop->m_name = qEnvironmentVariable("DISPLAY");
    if (auto missing = TestSupport::missingDisplay())
        desktop->m_missing = missing;
    return desktop;
}

std::unique_ptr<TestDesktop> TestDesktop::withoutCompositor()
{
    auto desktop = std::make_unique<TestDesktop>();
    desktop->m_compositing = false;
    desktop->m_private
        = std::make_unique<TestSupport::PrivateDisplay>(TestSupport::PrivateDisplay::Compositor::None);
    desktop->m_missing = desktop->m_private->missing();
    desktop->m_name = desktop->m_private->name();
    // A bare desktop in a colour of its own, so that what shows around the panel is seen to be
    // the desktop rather than a dark box.
    if (!desktop->m_missing)
        desktop->m_private->setBackground(QColor(0x5B, 0x7F, 0xA3));
    return desktop;
}

QProcessEnvironment TestDesktop::environment() const
{
    // The rest of the test's own environment is passed on; replacing DISPLAY makes a child open
    // its windows here even when the test itself runs on another display.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), m_name);
    return environment;
}

QImage TestDesktop::grab() const
{
    return TestSupport::grabDisplay(m_name);
}

std::optional<QString> TestDesktop::xdotool(const QStringList& arguments) const
{
    QProcess process;
    process.setProcessEnvironment(environment());
    process.start(QStringLiteral("xdotool"), arguments);
    if (!process.waitForFinished(10000) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0)
        return std::nullopt;
    return QString::fromUtf8(process.readAllStandardOutput());
}

QString TestDesktop::activeWindowName() const
{
    // xdotool chains the two commands: the first leaves the window it found for the second to
    // name. The trim takes off the closing newline, which would spoil a comparison with a title. A
    // failure reads as an empty name.
    return xdotool({ QStringLiteral("getactivewindow"), QStringLiteral("getwindowname") })
        .value_or(QString())
        .trimmed();
}

std::optional<QRect> TestDesktop::windowFrame(const QString& title) const
{
    // Asked of the server directly: windows of other programs come and go meanwhile, and a
    // window that is gone by the time it is asked about is simply not the one looked for.
    xcb_connection_t* connection = xcb_connect(m_name.toLatin1().constData(), nullptr);
    std::optional<QRect> found;
    // xcb_connect hands back an object even when it fails, so failure is asked for separately and
    // the object still has to be released.
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return found;
    }
    const auto atom = [&](const char* name) {
        // The 0 has the server create an atom it does not know yet, so a name nobody has used
        // leads to an absent property later on, not to an error here.
        auto* reply = xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 0, uint16_t(qstrlen(name)), name), nullptr);
        const xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return value;
    };
    const xcb_atom_t clients = atom("_NET_CLIENT_LIST");
    const xcb_atom_t wmName = atom("_NET_WM_NAME");
    const xcb_atom_t utf8 = atom("UTF8_STRING");
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    // The limit counts 4-byte units: up to 4096 window ids here, and up to 1024 bytes of title
    // below, where it is 256. A property that is not set comes back with format 0 and fails the
    // check that follows.
    auto* list = xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, root, clients, XCB_ATOM_WINDOW, 0, 4096), nullptr);
    if (list && list->format == 32) {
        const auto* windows = static_cast<const xcb_window_t*>(xcb_get_property_value(list));
        // The value length is in bytes: three windows make 12, and 12 / 4 is 3.
        const int count = xcb_get_property_value_length(list) / 4;
        // The first viewable window with the title ends the search; a hidden one of the same name
        // leaves `found` empty and the search goes on.
        for (int i = 0; i < count && !found; ++i) {
            auto* name = xcb_get_property_reply(
                connection, xcb_get_property(connection, 0, windows[i], wmName, utf8, 0, 256), nullptr);
            const bool named = name
                && QString::fromUtf8(static_cast<const char*>(xcb_get_property_value(name)),
                       xcb_get_property_value_length(name))
                    == title;
            std::free(name);
            if (!named)
                continue;
            auto* attributes = xcb_get_window_attributes_reply(
                connection, xcb_get_window_attributes(connection, windows[i]), nullptr);
            auto* geometry
                = xcb_get_geometry_reply(connection, xcb_get_geometry(connection, windows[i]), nullptr);
            // The geometry's own x and y are relative to the parent, often the window manager's
            // frame, so the place comes from translating the window's corner to the root. A window
            // at (1, 24) in a frame at (100, 200) is answered as (101, 224).
            auto* place = xcb_translate_coordinates_reply(
                connection, xcb_translate_coordinates(connection, windows[i], root, 0, 0), nullptr);
            if (attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE && geometry && place)
                found = QRect(place->dst_x, place->dst_y, geometry->width, geometry->height);
            std::free(attributes);
            std::free(geometry);
            std::free(place);
        }
    }
    std::free(list);
    xcb_disconnect(connection);
    return found;
}

namespace {

// The managed windows as the window manager lists them in `list` ("_NET_CLIENT_LIST" or
// "_NET_CLIENT_LIST_STACKING"), with their names and whether they are on screen.
struct ListedWindow {
    xcb_window_t id = 0;
    QString name;
    bool viewable = false;
};

// Copies what it learns into plain values, so the result can be used after the replies and the
// connection are gone. A failed connection or an absent list gives an empty result.
QList<ListedWindow> listedWindows(const QString& display, const char* listName)
{
    QList<ListedWindow> windows;
    xcb_connection_t* connection = xcb_connect(display.toLatin1().constData(), nullptr);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return windows;
    }
    const auto atom = [&](const char* name) {
        auto* reply = xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 0, uint16_t(qstrlen(name)), name), nullptr);
        const xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return value;
    };
    const xcb_atom_t list = atom(listName);
    const xcb_atom_t wmName = atom("_NET_WM_NAME");
    const xcb_atom_t utf8 = atom("UTF8_STRING");
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    auto* reply = xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, root, list, XCB_ATOM_WINDOW, 0, 4096), nullptr);
    if (reply && reply->format == 32) {
        const auto* ids = static_cast<const xcb_window_t*>(xcb_get_property_value(reply));
        const int count = xcb_get_property_value_length(reply) / 4;
        for (int i = 0; i < count; ++i) {
            // A window closed since the list was read keeps its place with an empty name and
            // `viewable` false, so callers that want viewable windows pass over it.
            ListedWindow window { ids[i], {}, false };
            auto* name = xcb_get_property_reply(
                connection, xcb_get_property(connection, 0, ids[i], wmName, utf8, 0, 256), nullptr);
            if (name)
                window.name = QString::fromUtf8(static_cast<const char*>(xcb_get_property_value(name)),
                    xcb_get_property_value_length(name));
            std::free(name);
            auto* attributes = xcb_get_window_attributes_reply(
                connection, xcb_get_window_attributes(connection, ids[i]), nullptr);
            window.viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
            std::free(attributes);
            windows.append(window);
        }
    }
    std::free(reply);
    xcb_disconnect(connection);
    return windows;
}

} // namespace

QStringList TestDesktop::stackingOrder() const
{
    QStringList names;
    // The plain client list is in the order windows were first mapped; the stacking list is the
    // one that tells what lies above what.
    for (const ListedWindow& window : listedWindows(m_name, "_NET_CLIENT_LIST_STACKING")) {
        if (window.viewable)
            names.append(window.name);
    }
    return names;
}

// True means that the request was sent, not that the window is gone: the program may still ask or
// refuse, so a caller has to wait for the window to disappear. False means that no visible window
// has the title or the display could not be reached.
bool TestDesktop::closeWindow(const QString& title) const
{
    for (const ListedWindow& window : listedWindows(m_name, "_NET_CLIENT_LIST")) {
        if (!window.viewable || window.name != title)
            continue;
        xcb_connection_t* connection = xcb_connect(m_name.toLatin1().constData(), nullptr);
        if (xcb_connection_has_error(connection)) {
            xcb_disconnect(connection);
            return false;
        }
        auto* reply = xcb_intern_atom_reply(connection,
            xcb_intern_atom(connection, 0, uint16_t(qstrlen("_NET_CLOSE_WINDOW")), "_NET_CLOSE_WINDOW"),
            nullptr);
        xcb_client_message_event_t message {};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = window.id;
        message.type = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        message.data.data32[0] = XCB_CURRENT_TIME;
        message.data.data32[1] = 2; // from a pager: the window manager obeys it
        std::free(reply);
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
        xcb_send_event(connection, 0, root,
            XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
            reinterpret_cast<const char*>(&message));
        // xcb_disconnect does not send what is still buffered, so without the flush the request
        // could be lost.
        xcb_flush(connection);
        xcb_disconnect(connection);
        return true;
    }
    return false;
}

QImage TestDesktop::settledShot(const QString& title, const QString& path) const
{
    // A caret two pixels wide over a line of text.
    constexpr int kCaretPixels = 2 * 24;
    QImage shot;
    const bool settled = TestSupport::waitUntil([&] {
        // Empty in the first round, so the sizes differ and at least two grabs are taken before
        // the window can count as settled.
        const QImage before = shot;
        QTest::qWait(200);
        const auto frame = windowFrame(title);
        if (!frame)
            return false;
        // Only what is on the screen: a copy reaching beyond it would be black there.
        const QImage screen = grab();
        // A frame at (10, 50) gives a cut starting at (-20, 20), which is clipped to start at (0,
        // 20).
        shot = screen.copy(frame->adjusted(-30, -30, 30, 30).intersected(screen.rect()));
        if (shot.size() != before.size())
            return false;
        // A text caret blinks for as long as a field has the keys: a few pixels may differ.
        const QImage a = shot.convertToFormat(QImage::Format_RGB32);
        const QImage b = before.convertToFormat(QImage::Format_RGB32);
        int differing = 0;
        for (int y = 0; y < a.height() && differing <= kCaretPixels; ++y) {
            const auto* rowA = reinterpret_cast<const QRgb*>(a.constScanLine(y));
            const auto* rowB = reinterpret_cast<const QRgb*>(b.constScanLine(y));
            for (int x = 0; x < a.width(); ++x)
                differing += rowA[x] != rowB[x] ? 1 : 0;
        }
        return differing <= kCaretPixels;
    });
    // The last picture is saved even when the window did not settle, so a failed test leaves
    // something to look at.
    QDir().mkpath(QFileInfo(path).path());
    shot.save(path);
    return settled ? shot : QImage();
}

bool TestDesktop::openWith(
    const QString& keys, ProgramUnderTest& program, const QString& shown, const QString& title) const
{
    for (int attempt = 0; attempt < 3; ++attempt) {
        // Counted before the press, so a line left by an earlier showing is not taken for this
        // one.
        const int from = program.lineCount();
        if (!xdotool({ QStringLiteral("key"), keys }))
            return false;
        if (program.waitForLine(shown, from, 3000)
            && TestSupport::waitUntil([&] { return activeWindowName() == title; }))
            return true;
    }
    return false;
}
