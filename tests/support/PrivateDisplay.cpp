/*
 * Starts an Xvfb server that picks its own display number, runs openbox and, when asked, xcompmgr
 * on it, and lets a test read or colour its root window. The constructor takes these steps in
 * order; the first failure leaves its reason in m_missing and ends the set-up. m_name stays empty
 * until Xvfb has reported its number, and setCompositor(), grab() and setBackground() take an
 * empty m_name as no display. Readiness is found by polling through short-lived xcb connections
 * with waitUntil(), which keeps the event loop running. blackInside() then searches an image such
 * as grabDisplay() returns for areas left undrawn.
 */
#include "PrivateDisplay.h"

#include "TestSupport.h"

#include <QFile>
#include <QStandardPaths>
#include <QThread>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>
#include <xcb/xcb.h>

namespace TestSupport {

namespace {

// An empty pointer is accepted, so the destructor can pass processes that were never made. The
// reset at the end lets setCompositor() start a new one later.
void stop(std::unique_ptr<QProcess>& process)
{
    if (!process)
        return;
    process->terminate();
    if (!process->waitForFinished(3000)) {
        process->kill();
        process->waitForFinished(3000);
    }
    process.reset();
}

bool answers(const QString& display)
{
    // xcb_connect returns a connection object even when it fails, so success has to be asked for
    // separately and the disconnect is due in both cases.
    xcb_connection_t* connection = xcb_connect(display.toLatin1().constData(), nullptr);
    const bool ok = !xcb_connection_has_error(connection);
    xcb_disconnect(connection);
    return ok;
}

// A compositing manager owns the selection _NET_WM_CM_S0 while it runs on screen 0. A display that
// cannot be reached also answers false.
bool hasCompositor(const QString& display)
{
    xcb_connection_t* connection = xcb_connect(display.toLatin1().constData(), nullptr);
    bool owned = false;
    if (!xcb_connection_has_error(connection)) {
        const char name[] = "_NET_WM_CM_S0";
        // The length leaves out the closing zero byte, which makes 13 here. The 0 before it has
        // the server create an unknown atom, so an absent manager shows as a selection without an
        // owner.
        auto* atom = xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 0, sizeof(name) - 1, name), nullptr);
        if (atom) {
            auto* owner = xcb_get_selection_owner_reply(
                connection, xcb_get_selection_owner(connection, atom->atom), nullptr);
            owned = owner && owner->owner != XCB_WINDOW_NONE;
            std::free(owner);
            std::free(atom);
        }
    }
    xcb_disconnect(connection);
    return owned;
}

// The window manager says it runs once it has set up its check window: windows mapped before
// that may be lost while it takes over the screen.
bool hasWindowManager(const QString& display)
{
    xcb_connection_t* connection = xcb_connect(display.toLatin1().constData(), nullptr);
    bool managed = false;
    if (!xcb_connection_has_error(connection)) {
        const char name[] = "_NET_SUPPORTING_WM_CHECK";
        auto* atom = xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 0, sizeof(name) - 1, name), nullptr);
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
        if (atom) {
            auto* property = xcb_get_property_reply(connection,
                xcb_get_property(connection, 0, root, atom->atom, XCB_ATOM_WINDOW, 0, 1), nullptr);
            // The length is in bytes: one 32-bit window id gives 4, a property that is not set
            // gives 0.
            managed = property && xcb_get_property_value_length(property) == 4;
            std::free(property);
            std::free(atom);
        }
    }
    xcb_disconnect(connection);
    return managed;
}

// The check window is set up before the window manager has finished starting: a request to map
// a window made then is lost, and the window stays unmapped for good (seen on a loaded machine).
// A window of our own, asked again until it is framed, shows that requests are handled.
bool managesWindows(const QString& display)
{
    xcb_connection_t* connection = xcb_connect(display.toLatin1().constData(), nullptr);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return false;
    }
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    const xcb_window_t probe = xcb_generate_id(connection);
    // Override-redirect is left unset, so mapping this window becomes a request to the window
    // manager instead of taking effect directly.
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, probe, screen->root, 0, 0, 10, 10, 0,
        XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
    const auto framed = [&] {
        auto* tree = xcb_query_tree_reply(connection, xcb_query_tree(connection, probe), nullptr);
        // A reparenting window manager puts the window inside a frame, so a parent other than the
        // root shows that the map request was handled.
        const bool reparented = tree && tree->parent != screen->root;
        std::free(tree);
        return reparented;
    };
    bool managed = false;
    // 40 tries of up to 250 ms make about 10 seconds. Mapping a window that is already mapped
    // sends the manager nothing, so each try unmaps it first.
    for (int attempt = 0; attempt < 40 && !managed; ++attempt) {
        xcb_unmap_window(connection, probe);
        xcb_map_window(connection, probe);
        xcb_flush(connection);
        managed = waitUntil(framed, std::chrono::milliseconds(250));
    }
    xcb_destroy_window(connection, probe);
    xcb_flush(connection);
    xcb_disconnect(connection);
    return managed;
}

} // namespace

PrivateDisplay::PrivateDisplay(Compositor compositor, QSize size)
{
    // Checked before anything is started, so a missing program leaves no process behind.
    for (const char* program : { "Xvfb", "openbox" })
        if (auto missing = missingProgram(QString::fromLatin1(program))) {
            m_missing = missing;
            return;
        }
    if (compositor == Compositor::Xcompmgr)
        if (auto missing = missingProgram(QStringLiteral("xcompmgr"))) {
            m_missing = missing;
            return;
        }
    // Xvfb picks a free display number and writes it to the descriptor it is given.
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0) {
        m_missing = QStringLiteral("could not make a pipe");
        return;
    }
    m_server = std::make_unique<QProcess>();
    m_server->setStandardOutputFile(QProcess::nullDevice());
    m_server->setStandardErrorFile(QProcess::nullDevice());
    const int writeEnd = pipeEnds[1];
    // Runs in the child before Xvfb is executed and puts the write end on descriptor 3, the number
    // passed to -displayfd below.
    m_server->setChildProcessModifier([writeEnd] { ::dup2(writeEnd, 3); });
    // -noreset keeps the server from resetting when its last client leaves, which the short
    // connections of answers() would otherwise cause. The default size gives the screen
    // 1280x800x24.
    m_server->start(QStringLiteral("Xvfb"),
        { QStringLiteral("-displayfd"), QStringLiteral("3"), QStringLiteral("-screen"), QStringLiteral("0"),
            QStringLiteral("%1x%2x24").arg(size.width()).arg(size.height()), QStringLiteral("-nolisten"),
            QStringLiteral("tcp"), QStringLiteral("-noreset") });
    ::close(pipeEnds[1]);
    // Collects the digits up to the newline: "7\n" gives "7" and the display name ":7". The write
    // end had to be closed in this process first, or the read would never see the end of the pipe
    // after Xvfb exits.
    QByteArray number;
    char c = 0;
    // Bounded by Xvfb itself: it writes the number once it listens, or exits (closing the pipe).
    while (::read(pipeEnds[0], &c, 1) == 1 && c != '\n')
        number.append(c);
    ::close(pipeEnds[0]);
    if (number.isEmpty()) {
        m_missing = QStringLiteral("Xvfb did not start");
        return;
    }
    m_name = QStringLiteral(":") + QString::fromLatin1(number);
    if (!waitUntil([&] { return answers(m_name); }, std::chrono::seconds(10))) {
        m_missing = QStringLiteral("the private display does not answer");
        return;
    }
    m_windowManager = std::make_unique<QProcess>();
    m_windowManager->setProcessEnvironment(environment());
    m_windowManager->setStandardOutputFile(QProcess::nullDevice());
    m_windowManager->setStandardErrorFile(QProcess::nullDevice());
    m_windowManager->start(QStringLiteral("openbox"), { QStringLiteral("--sm-disable") });
    // The property is awaited first, and the probe window is tried only once it is there; if it
    // never appears, managesWindows() is skipped.
    if (!waitUntil([&] { return hasWindowManager(m_name); }, std::chrono::seconds(10))
        || !managesWindows(m_name)) {
        m_missing = QStringLiteral("the window manager did not take the private display");
        return;
    }
    if (compositor == Compositor::Xcompmgr && !setCompositor(true))
        m_missing = QStringLiteral("xcompmgr did not take the screen");
}

// Asking for a manager that was already started starts no second one, and stopping when there is
// none is harmless. Either way the answer comes from the selection's owner on the display, not
// from the state of the process.
bool PrivateDisplay::setCompositor(bool running)
{
    if (m_name.isEmpty())
        return false;
    if (running && !m_compositor) {
        m_compositor = std::make_unique<QProcess>();
        m_compositor->setProcessEnvironment(environment());
        m_compositor->setStandardOutputFile(QProcess::nullDevice());
        m_compositor->setStandardErrorFile(QProcess::nullDevice());
        m_compositor->start(QStringLiteral("xcompmgr"), {});
    } else if (!running) {
        stop(m_compositor);
    }
    return waitUntil([&] { return hasCompositor(m_name) == running; }, std::chrono::seconds(10));
}

PrivateDisplay::~PrivateDisplay()
{
    // The clients go before the server, so they are asked to end while their display still exists.
    stop(m_compositor);
    stop(m_windowManager);
    stop(m_server);
}

QProcessEnvironment PrivateDisplay::environment() const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The constructor starts openbox and xcompmgr with this environment, so m_name has to be set
    // before they are launched.
    environment.insert(QStringLiteral("DISPLAY"), m_name);
    return environment;
}

QImage PrivateDisplay::grab() const
{
    return m_name.isEmpty() ? QImage() : grabDisplay(m_name);
}

bool PrivateDisplay::setBackground(const QColor& colour)
{
    if (m_name.isEmpty())
        return false;
    xcb_connection_t* connection = xcb_connect(m_name.toLatin1().constData(), nullptr);
    const bool ok = !xcb_connection_has_error(connection);
    if (ok) {
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
        // A depth-24 true-colour root takes the pixel as 0xRRGGBB.
        const uint32_t pixel = colour.rgb() & 0xFFFFFF;
        xcb_change_window_attributes(connection, screen->root, XCB_CW_BACK_PIXEL, &pixel);
        // A new background pixel changes nothing on screen by itself; clearing repaints with it.
        // Width and height 0 reach to the window's far edges.
        xcb_clear_area(connection, 0, screen->root, 0, 0, 0, 0);
        // The reply is thrown away: waiting for it makes sure the server has handled the two
        // requests before it, so a grab afterwards sees the new colour.
        std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    }
    xcb_disconnect(connection);
    return ok;
}

QImage grabDisplay(const QString& name)
{
    xcb_connection_t* connection = xcb_connect(name.toLatin1().constData(), nullptr);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return {};
    }
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    // The plane mask ~0u asks for all bits of each pixel. An error gives a null reply and so a
    // null image.
    auto* reply = xcb_get_image_reply(connection,
        xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root, 0, 0, screen->width_in_pixels,
            screen->height_in_pixels, ~0u),
        nullptr);
    QImage image;
    if (reply && reply->depth == 24) {
        // The QImage only wraps the reply's memory, so copy() has to make its own pixels before
        // the reply is freed.
        const auto* data = xcb_get_image_data(reply);
        // Depth 24 arrives as 32-bit pixels in the server's (little-endian) byte order.
        image = QImage(data, screen->width_in_pixels, screen->height_in_pixels, QImage::Format_RGB32).copy();
    }
    std::free(reply);
    xcb_disconnect(connection);
    return image;
}

// Counts a black pixel only when its left, right, upper and lower neighbours are black too. A
// black 3x3 square in a white image gives 1, a line two pixels wide gives 0.
int blackInside(const QImage& image, QPoint* where)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    // 7 in every channel still counts as black, 8 in one of them does not.
    const auto black = [](QRgb pixel) { return qRed(pixel) < 8 && qGreen(pixel) < 8 && qBlue(pixel) < 8; };
    int count = 0;
    // Both loops leave out the outermost pixels, which lack a neighbour. An image under 3 pixels
    // in either direction therefore gives 0.
    for (int y = 1; y + 1 < rgb.height(); ++y) {
        const auto* above = reinterpret_cast<const QRgb*>(rgb.constScanLine(y - 1));
        const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        const auto* below = reinterpret_cast<const QRgb*>(rgb.constScanLine(y + 1));
        for (int x = 1; x + 1 < rgb.width(); ++x) {
            const bool inside = black(line[x]) && black(line[x - 1]) && black(line[x + 1]) && black(above[x])
                && black(below[x]);
            // Overwritten at each hit, so it ends as the last one in reading order, and stays
            // untouched when there is none.
            if (inside && where)
                *where = QPoint(x, y);
            count += inside;
        }
    }
    return count;
}

} // namespace TestSupport
