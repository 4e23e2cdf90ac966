#include "Platform/Linux/X11PanelWindows.h"

#include "Platform/Linux/QtX11.h"
#include "Platform/Linux/X11Connection.h"
#include "Platform/Linux/XcbShmFrameImages.h"
#include "Platform/Linux/XcbReply.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>
#include <xcb/xcb.h>
#include <xcb/xfixes.h>

namespace Platform {

namespace {

using QtX11::internAtom;

xcb_window_t rootOf(xcb_connection_t* connection)
{
    return xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
}

// Asks the window manager to change a managed window, as EWMH has clients do once a window is
// mapped: `type` names the request, `data` its five values.
void askWindowManager(
    xcb_connection_t* connection, xcb_window_t window, xcb_atom_t type, std::array<uint32_t, 5> data)
{
    xcb_client_message_event_t message {};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = type;
    std::copy(data.begin(), data.end(), message.data.data32);
    xcb_send_event(connection, 0, rootOf(connection),
        XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
        reinterpret_cast<const char*>(&message));
}

// Whether the window manager has taken `window` in: it writes WM_STATE on every window it manages,
// and takes it off when it lets the window go.
bool takenIn(xcb_connection_t* connection, xcb_window_t window)
{
    const xcb_atom_t wmState = internAtom(connection, "WM_STATE");
    XcbReply<xcb_get_property_reply_t> state(xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, wmState, wmState, 0, 1), nullptr));
    return state && state->type != XCB_ATOM_NONE;
}

Q_LOGGING_CATEGORY(lcPanels, "com.larkwen.tovren.platform.panels", QtInfoMsg)

// How long a window manager, even a busy one, takes to take a mapped window in, and how often a
// dropped showing is made again.
constexpr auto kTakenInWithin = std::chrono::milliseconds(250);
constexpr int kMostRemaps = 3;

constexpr uint32_t kStateAdd = 1;
constexpr uint32_t kStateRemove = 0;
constexpr uint32_t kFromApplication = 1;
constexpr uint32_t kAllDesktops = 0xFFFFFFFF;

const char* const kPanelProperty = "tovrenPanelInput";
const char* const kTaskbarProperty = "tovrenInTaskbar";

// Whether `window` is to have a taskbar entry: what it was told, else an ordinary window has one
// and a panel none.
bool shownInTaskbar(const QWindow& window)
{
    const QVariant told = window.property(kTaskbarProperty);
    return told.isValid() ? told.toBool() : !window.property(kPanelProperty).isValid();
}

} // namespace

// Qt asks the server where a window of its own is at every ConfigureNotify it gets for it, a round
// trip on the main thread, because a window manager that takes a window into a frame of its own
// makes the event's position relative to that frame. No window manager takes in a window that
// bypasses it (override-redirect: the overlays, Qt's own popups); it stays a child of the root,
// and the event's position is where it is on the screen. Such an event is marked as one another
// client sent, whose position Qt takes as it comes. An overlay is raised at each showing, and each
// raise is a ConfigureNotify: a loaded server answered the question 15-25 ms late.
class X11PanelWindows::PositionTrust final : public QAbstractNativeEventFilter {
public:
    PositionTrust()
    {
        if (QCoreApplication::instance())
            QCoreApplication::instance()->installNativeEventFilter(this);
    }
    ~PositionTrust() override
    {
        if (QCoreApplication::instance())
            QCoreApplication::instance()->removeNativeEventFilter(this);
    }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override
    {
        if (type != "xcb_generic_event_t")
            return false;
        auto* event = static_cast<xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7f) != XCB_CONFIGURE_NOTIFY)
            return false;
        auto* configure = reinterpret_cast<xcb_configure_notify_event_t*>(event);
        if (configure->override_redirect && configure->event == configure->window)
            configure->response_type |= 0x80;
        return false;
    }
};

X11PanelWindows::X11PanelWindows(QObject* parent)
    : PanelWindows(parent)
    , m_positionTrust(std::make_unique<PositionTrust>())
    , m_x(std::make_unique<X11Connection>())
{
    if (!m_x->isOpen())
        return;
    xcb_connection_t* connection = m_x->connection();
    // The manager of the default screen; the family draws on one X screen (with several monitors).
    const int screen = 0;
    m_managerAtom = m_x->atom(QStringLiteral("_NET_WM_CM_S%1").arg(screen));
    xcb_xfixes_select_selection_input(connection, m_x->window(), m_managerAtom,
        XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER
            | XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY
            | XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
    xcb_flush(connection);
    m_compositing = readCompositing();
    m_sharesMemory = XcbShmFrameImages::serverSharesMemory(connection);
    m_notifier = new QSocketNotifier(m_x->fileDescriptor(), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &X11PanelWindows::readEvents);
}

X11PanelWindows::~X11PanelWindows()
{
    // The notifier watches the connection's descriptor: it goes before the connection closes.
    delete m_notifier;
}

std::unique_ptr<FrameImages> X11PanelWindows::frameImages(QWindow& window)
{
    return XcbShmFrameImages::make(window, m_sharesMemory);
}

bool X11PanelWindows::readCompositing()
{
    xcb_connection_t* connection = m_x->connection();
    XcbReply<xcb_get_selection_owner_reply_t> owner(xcb_get_selection_owner_reply(
        connection, xcb_get_selection_owner(connection, m_managerAtom), nullptr));
    return owner && owner->owner != XCB_WINDOW_NONE;
}

void X11PanelWindows::readEvents()
{
    bool ownerChanged = false;
    while (xcb_generic_event_t* event = xcb_poll_for_event(m_x->connection())) {
        if (m_x->isSelectionOwnerEvent(event)) {
            const auto* notify = reinterpret_cast<xcb_xfixes_selection_notify_event_t*>(event);
            if (notify->selection == m_managerAtom)
                ownerChanged = true;
        }
        std::free(event);
    }
    if (xcb_connection_has_error(m_x->connection())) {
        m_notifier->setEnabled(false);
        return;
    }
    if (!ownerChanged)
        return;
    const bool now = readCompositing();
    if (now == m_compositing)
        return;
    m_compositing = now;
    emit compositingChanged(now);
}

void X11PanelWindows::preparePanel(QWindow& window, PanelInput input, PanelLayer layer)
{
    Qt::WindowFlags flags
        = Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::NoDropShadowWindowHint;
    if (input != PanelInput::Keys)
        flags |= Qt::WindowDoesNotAcceptFocus;
    if (input == PanelInput::PassThrough)
        flags |= Qt::WindowTransparentForInput;
    // An overlay is placed and stacked by us alone: the window manager never sees it, so it cannot
    // move it, decorate it, put it on one workspace or hand it the focus.
    if (layer == PanelLayer::Overlay)
        flags |= Qt::BypassWindowManagerHint;
    window.setFlags(flags);
    window.setProperty(kPanelProperty, static_cast<int>(input));
    // The window manager drops a window's state when it is hidden, so it is written again before
    // every showing.
    if (layer == PanelLayer::Floating) {
        window.removeEventFilter(this);
        window.installEventFilter(this);
    }
}

bool X11PanelWindows::eventFilter(QObject* watched, QEvent* event)
{
    // Qt sends the show event before it maps the window, and merges its own state hints with
    // what the unmapped window already carries.
    if (event->type() == QEvent::Show)
        if (auto* window = qobject_cast<QWindow*>(watched)) {
            if (window->property(kPanelProperty).isValid())
                writePanelState(*window);
            else
                writeTaskbarState(*window);
            // The window manager may let the window go from its last hiding only after the state
            // above was written, and wipe it then: once the window is mapped, the manager is also
            // asked for the state, after its taking the window in.
            QMetaObject::invokeMethod(
                this, [this, shown = QPointer<QWindow>(window)] { followShowing(shown, 0); },
                Qt::QueuedConnection);
        }
    return PanelWindows::eventFilter(watched, event);
}

void X11PanelWindows::writePanelState(QWindow& window)
{
    xcb_connection_t* connection = QtX11::connection();
    if (!connection)
        return;
    const auto id = static_cast<xcb_window_t>(window.winId());
    const xcb_atom_t state = internAtom(connection, "_NET_WM_STATE");
    const xcb_atom_t wanted[] = {
        internAtom(connection, "_NET_WM_STATE_ABOVE"),
        internAtom(connection, "_NET_WM_STATE_STICKY"),
        internAtom(connection, "_NET_WM_STATE_SKIP_TASKBAR"),
        internAtom(connection, "_NET_WM_STATE_SKIP_PAGER"),
    };
    // A panel standing in for an ordinary window (the Thoughts) may be asked to have an entry.
    const uint32_t count = shownInTaskbar(window) ? 2 : static_cast<uint32_t>(std::size(wanted));
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, state, XCB_ATOM_ATOM, 32, count, wanted);
    // On every workspace.
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, internAtom(connection, "_NET_WM_DESKTOP"),
        XCB_ATOM_CARDINAL, 32, 1, &kAllDesktops);
    xcb_flush(connection);
}

void X11PanelWindows::setShownInTaskbar(QWindow& window, bool shown)
{
    window.setProperty(kTaskbarProperty, shown);
    window.removeEventFilter(this);
    window.installEventFilter(this);
    // Not made yet: written before its first mapping.
    if (!window.handle())
        return;
    if (!window.isVisible()) {
        // A hidden panel's state is written whole at its next showing.
        if (!window.property(kPanelProperty).isValid())
            writeTaskbarState(window);
        return;
    }
    xcb_connection_t* connection = QtX11::connection();
    if (!connection)
        return;
    // A managed window's state belongs to the window manager: it is asked to change it. A window
    // shown but not yet taken in (no WM_STATE yet) gets the property it will be read from too.
    if (!takenIn(connection, static_cast<xcb_window_t>(window.winId())))
        writeTaskbarState(window);
    askWindowManager(connection, static_cast<xcb_window_t>(window.winId()),
        internAtom(connection, "_NET_WM_STATE"),
        { shown ? kStateRemove : kStateAdd, internAtom(connection, "_NET_WM_STATE_SKIP_TASKBAR"),
            internAtom(connection, "_NET_WM_STATE_SKIP_PAGER"), kFromApplication, 0 });
    xcb_flush(connection);
}

void X11PanelWindows::followShowing(QWindow* window, int remaps)
{
    xcb_connection_t* connection = QtX11::connection();
    // Hidden again since: its next showing asks again.
    if (!connection || !window || !window->isVisible())
        return;
    const auto id = static_cast<xcb_window_t>(window->winId());
    QTimer::singleShot(kTakenInWithin, this,
        [this, shown = QPointer<QWindow>(window), remaps] { checkTakenIn(shown, remaps); });
    const xcb_atom_t state = internAtom(connection, "_NET_WM_STATE");
    // Asking for a state the window has changes nothing. A panel's above comes last: once it
    // shows, the rest has been taken in.
    if (!shownInTaskbar(*window))
        askWindowManager(connection, id, state,
            { kStateAdd, internAtom(connection, "_NET_WM_STATE_SKIP_TASKBAR"),
                internAtom(connection, "_NET_WM_STATE_SKIP_PAGER"), kFromApplication, 0 });
    if (window->property(kPanelProperty).isValid()) {
        askWindowManager(connection, id, internAtom(connection, "_NET_WM_DESKTOP"),
            { kAllDesktops, kFromApplication, 0, 0, 0 });
        askWindowManager(connection, id, state,
            { kStateAdd, internAtom(connection, "_NET_WM_STATE_ABOVE"),
                internAtom(connection, "_NET_WM_STATE_STICKY"), kFromApplication, 0 });
    }
    xcb_flush(connection);
}

void X11PanelWindows::checkTakenIn(QWindow* window, int remaps)
{
    xcb_connection_t* connection = QtX11::connection();
    if (!connection || !window || !window->isVisible())
        return;
    const auto id = static_cast<xcb_window_t>(window->winId());
    XcbReply<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, id), nullptr));
    if (!attributes || attributes->map_state != XCB_MAP_STATE_UNMAPPED || takenIn(connection, id))
        return;
    // Shown, yet neither mapped nor taken in: the window manager was still letting the window go
    // from its last hiding when the showing came, and dropped it. Shown again, as it was.
    if (remaps >= kMostRemaps) {
        qCWarning(lcPanels, "the window manager keeps a window from being shown");
        return;
    }
    qCDebug(lcPanels, "the window manager dropped a window's showing; shown again");
    writeTaskbarState(*window);
    xcb_map_window(connection, id);
    followShowing(window, remaps + 1);
}

void X11PanelWindows::writeTaskbarState(QWindow& window)
{
    xcb_connection_t* connection = QtX11::connection();
    if (!connection)
        return;
    if (window.property(kPanelProperty).isValid()) {
        writePanelState(window);
        return;
    }
    // The window's other states (maximized, above...) are Qt's and the window manager's: only
    // the two skip states are changed.
    const auto id = static_cast<xcb_window_t>(window.winId());
    const xcb_atom_t state = internAtom(connection, "_NET_WM_STATE");
    const xcb_atom_t skip[] = {
        internAtom(connection, "_NET_WM_STATE_SKIP_TASKBAR"),
        internAtom(connection, "_NET_WM_STATE_SKIP_PAGER"),
    };
    XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, id, state, XCB_ATOM_ATOM, 0, 64), nullptr));
    std::vector<xcb_atom_t> atoms;
    if (reply && reply->format == 32) {
        const auto* data = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
        const int length = xcb_get_property_value_length(reply.get()) / 4;
        for (int i = 0; i < length; ++i)
            if (data[i] != skip[0] && data[i] != skip[1])
                atoms.push_back(data[i]);
    }
    if (!shownInTaskbar(window))
        atoms.insert(atoms.end(), std::begin(skip), std::end(skip));
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, state, XCB_ATOM_ATOM, 32,
        static_cast<uint32_t>(atoms.size()), atoms.data());
    xcb_flush(connection);
}

quint64 X11PanelWindows::focusedWindow()
{
    xcb_connection_t* connection = QtX11::connection();
    if (!connection)
        return 0;
    const xcb_atom_t active = internAtom(connection, "_NET_ACTIVE_WINDOW");
    XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(connection,
        xcb_get_property(connection, 0, rootOf(connection), active, XCB_ATOM_WINDOW, 0, 1), nullptr));
    if (reply && reply->format == 32 && xcb_get_property_value_length(reply.get()) >= 4)
        return *static_cast<const uint32_t*>(xcb_get_property_value(reply.get()));
    // Without a window manager that names it, ask the server who has the focus.
    XcbReply<xcb_get_input_focus_reply_t> focus(
        xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    if (focus && focus->focus > XCB_INPUT_FOCUS_POINTER_ROOT && focus->focus != rootOf(connection))
        return focus->focus;
    return 0;
}

void X11PanelWindows::giveFocusBack(quint64 window)
{
    xcb_connection_t* connection = QtX11::connection();
    if (!connection || window == 0)
        return;
    const auto id = static_cast<xcb_window_t>(window);
    // A window that has gone since cannot take it back.
    XcbReply<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, id), nullptr));
    if (!attributes)
        return;
    xcb_client_message_event_t message {};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = id;
    message.type = internAtom(connection, "_NET_ACTIVE_WINDOW");
    message.data.data32[0] = 2; // from a pager-like tool: the window manager obeys it
    message.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(connection, 0, rootOf(connection),
        XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
        reinterpret_cast<const char*>(&message));
    xcb_flush(connection);
}

void X11PanelWindows::takeFocus(QWindow& window)
{
    window.requestActivate();
    // A window the window manager does not manage gets the focus from the server directly.
    if (window.flags().testFlag(Qt::BypassWindowManagerHint))
        if (xcb_connection_t* connection = QtX11::connection()) {
            xcb_set_input_focus(connection, XCB_INPUT_FOCUS_PARENT, static_cast<xcb_window_t>(window.winId()),
                XCB_CURRENT_TIME);
            xcb_flush(connection);
        }
}

} // namespace Platform
