/*
 * Answers questions about other programs' windows and processes from window manager properties,
 * the X server and /proc, and sends paste keystrokes and reads the pointer over Xlib.
 * `EwmhWorkspace`, `XTestKeySender` and `X11InputState` each own a separate `XlibConnection`,
 * whose display is null when no server could be reached; methods that use it test for that first.
 * Window properties are read through `XlibConnection::cardinals`, which gives an empty list on
 * failure. Points and rectangles cross the interface in device-independent pixels and are scaled
 * by the primary screen's ratio.
 */
#include "Platform/Linux/X11Desktop.h"

#include "Platform/Linux/X11ActiveProcessWatch.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace Platform {

// One Xlib connection of our own, so that nothing here waits on Qt's event loop.
class XlibConnection {
public:
    XlibConnection() : display(XOpenDisplay(nullptr)) {}
    ~XlibConnection()
    {
        if (display)
            XCloseDisplay(display);
    }
    Window root() const { return DefaultRootWindow(display); }
    Atom atom(const char* name) const { return XInternAtom(display, name, False); }

    // A window-sized property (a list of windows or cardinals) as longs.
    std::vector<unsigned long> cardinals(Window window, const char* name, Atom type) const
    {
        Atom actualType = None;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        std::vector<unsigned long> out;
        // Xlib hands format 32 items over as longs, 8 bytes each on 64-bit Linux, so they are read
        // as unsigned long and not as 32-bit integers. The length of 4096 is in 32-bit units: a
        // list of 5000 windows gives its first 4096. A wrong type or a missing property leaves the
        // list empty.
        if (XGetWindowProperty(display, window, atom(name), 0, 4096, False, type, &actualType, &format, &count,
                               &after, &data)
                == Success
            && data && format == 32) {
            const auto* values = reinterpret_cast<unsigned long*>(data);
            out.assign(values, values + count);
        }
        if (data)
            XFree(data);
        return out;
    }

    std::optional<qint64> pidOf(Window window) const
    {
        const auto pid = cardinals(window, "_NET_WM_PID", XA_CARDINAL);
        if (pid.empty() || pid.front() == 0)
            return std::nullopt;
        return static_cast<qint64>(pid.front());
    }

    Display* display;
};

namespace {

// The family's programs report their bundle identifiers; others the name of their executable.
QString identifierForExecutable(const QString& name)
{
    if (name == QLatin1String("quillvox"))
        return QStringLiteral("com.larkwen.quillvox");
    if (name == QLatin1String("stashwell"))
        return QStringLiteral("dev.larkwen.stashwell");
    if (name == QLatin1String("snaprill"))
        return QStringLiteral("dev.larkwen.snaprill");
    return name;
}

} // namespace

EwmhWorkspace::EwmhWorkspace()
    : m_x(std::make_unique<XlibConnection>())
    , m_watch(X11ActiveProcessWatch::forThisDisplay())
{
}
EwmhWorkspace::~EwmhWorkspace() = default;

std::optional<qint64> EwmhWorkspace::frontmostProcess()
{
    // The outer optional says whether the watch vouches for its answer, the inner whether there is
    // a process. An empty inner one is a valid answer and is returned as it is, without asking the
    // server.
    if (const auto kept = m_watch->frontmostProcess())
        return *kept;
    if (!m_x->display)
        return std::nullopt;
    const auto active = m_x->cardinals(m_x->root(), "_NET_ACTIVE_WINDOW", XA_WINDOW);
    if (active.empty() || active.front() == None)
        return std::nullopt;
    return m_x->pidOf(active.front());
}

bool EwmhWorkspace::isRunning(qint64 pid)
{
    // To `kill`, 0 and negative numbers mean process groups, so they must not reach it.
    if (pid <= 0)
        return false;
    // Signal 0 only checks and delivers nothing; EPERM means that the process exists but may not
    // be signalled by us.
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

bool EwmhWorkspace::activate(qint64 pid)
{
    if (!m_x->display)
        return false;
    // The stacking list runs bottom to top; the program's topmost window is the one to raise.
    const auto windows = m_x->cardinals(m_x->root(), "_NET_CLIENT_LIST_STACKING", XA_WINDOW);
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
        if (m_x->pidOf(*it) != pid)
            continue;
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = *it;
        event.xclient.message_type = m_x->atom("_NET_ACTIVE_WINDOW");
        event.xclient.format = 32;
        event.xclient.data.l[0] = 2; // a pager-like request: the window manager should obey
        event.xclient.data.l[1] = CurrentTime;
        // Sent to the root window with these masks, as EWMH prescribes, so that the window manager
        // receives it. The result true says that the request went out, not that the window was
        // raised.
        XSendEvent(m_x->display, m_x->root(), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
        XFlush(m_x->display);
        return true;
    }
    return false;
}

QString EwmhWorkspace::programIdentifier(qint64 pid)
{
    // The link cannot be read for a process that has ended or, as a rule, for one of another user;
    // the identifier is then empty.
    const QString exe = QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget();
    if (exe.isEmpty())
        return {};
    return identifierForExecutable(QFileInfo(exe).fileName());
}

qint64 EwmhWorkspace::currentProcess() { return ::getpid(); }

std::unique_ptr<Workspace> EwmhWorkspace::forAnotherThread()
{
    // The copy opens its own display connection but shares the watch, which any thread may ask.
    // The ratio is taken now, on the calling thread, and kept for the copy's `topWindowAt`.
    auto copy = std::make_unique<EwmhWorkspace>();
    copy->m_watch = m_watch;
    copy->m_ratio
        = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->devicePixelRatio() : 1.0;
    return copy;
}

std::optional<WindowInfo> EwmhWorkspace::topWindowAt(QPointF point)
{
    if (!m_x->display)
        return std::nullopt;
    Display* display = m_x->display;
    const Window root = m_x->root();
    const qreal ratio = m_ratio.value_or(
        QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->devicePixelRatio() : 1.0);
    // From device-independent to X pixels: at a ratio of 2, the point (100, 50) becomes (200,
    // 100).
    const int x = static_cast<int>(point.x() * ratio);
    const int y = static_cast<int>(point.y() * ratio);

    // The server knows the stacking order: the root's child under the point is the topmost
    // window there (a window manager's frame, or a window that bypasses the manager, such as a
    // popup or an overlay), and one that takes no input there (an input shape) is passed over.
    int unused = 0;
    Window top = None;
    if (!XTranslateCoordinates(display, root, root, x, y, &unused, &unused, &top) || top == None)
        return std::nullopt;

    // Inside a frame, the window the manager lists (_NET_CLIENT_LIST_STACKING) is the program's.
    const auto listed = m_x->cardinals(root, "_NET_CLIENT_LIST_STACKING", XA_WINDOW);
    const std::set<unsigned long> clients(listed.begin(), listed.end());
    // A breadth-first search below the frame, which looks into at most 64 windows, since each
    // costs a round trip. The first listed window found wins; without one the topmost window
    // itself is reported, as for a popup the manager does not list.
    Window window = top;
    if (!clients.count(top)) {
        std::vector<Window> pending { top };
        for (size_t next = 0; next < pending.size() && next < 64; ++next) {
            Window parent = None, reportedRoot = None;
            Window* children = nullptr;
            unsigned int count = 0;
            if (!XQueryTree(display, pending[next], &reportedRoot, &parent, &children, &count))
                continue;
            for (unsigned int c = 0; c < count; ++c) {
                if (clients.count(children[c]) && window == top)
                    window = children[c];
                pending.push_back(children[c]);
            }
            if (children)
                XFree(children);
            if (window != top)
                break;
        }
    }

    WindowInfo info;
    info.id = window;
    info.pid = m_x->pidOf(window).value_or(0);
    const Atom dock = m_x->atom("_NET_WM_WINDOW_TYPE_DOCK");
    for (unsigned long type : m_x->cardinals(window, "_NET_WM_WINDOW_TYPE", XA_ATOM))
        info.isPanel = info.isPanel || type == dock;
    XWindowAttributes attributes {};
    int left = 0, topEdge = 0;
    Window child = None;
    // The attributes give a position relative to the parent, which may be a frame, so the window's
    // own corner (0, 0) is translated to the root instead. Dividing by the ratio brings it back to
    // the units of `point`; if either call fails, the frame keeps its default.
    if (XGetWindowAttributes(display, window, &attributes)
        && XTranslateCoordinates(display, window, root, 0, 0, &left, &topEdge, &child))
        info.frame
            = QRectF(left / ratio, topEdge / ratio, attributes.width / ratio, attributes.height / ratio);
    return info;
}

QList<RunningProgram> EwmhWorkspace::runningPrograms()
{
    QList<RunningProgram> programs;
    const uid_t me = ::getuid();
    const QDir proc(QStringLiteral("/proc"));
    QList<qint64> pids;
    for (const QString& entry : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (number)
            pids.append(pid);
    }
    // Sorted as numbers: by name, 1000 would come before 999.
    std::sort(pids.begin(), pids.end());
    for (qint64 pid : pids) {
        struct stat st {};
        // A process may end between the listing and this call; it is skipped like those of other
        // users.
        if (::stat(QStringLiteral("/proc/%1").arg(pid).toLocal8Bit().constData(), &st) != 0 || st.st_uid != me)
            continue;
        const QString identifier = programIdentifier(pid);
        if (!identifier.isEmpty())
            programs.append({pid, identifier});
    }
    return programs;
}

std::optional<QString> EwmhWorkspace::programInfoValue(qint64 pid, const QString& key)
{
    const QString exe = QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget();
    if (exe.isEmpty())
        return std::nullopt;
    const QFileInfo program(exe);
    const QString entryName = identifierForExecutable(program.fileName()) + QStringLiteral(".desktop");
    // Installed: <prefix>/bin/<program> with <prefix>/share/applications/<id>.desktop;
    // built: the entry lies beside the program.
    const QStringList candidates = {program.dir().filePath(entryName),
                                    program.dir().filePath(QStringLiteral("../share/applications/") + entryName)};
    for (const QString& path : candidates) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
            continue;
        bool inEntry = false;
        while (!file.atEnd()) {
            const QString line = QString::fromUtf8(file.readLine()).trimmed();
            if (line.startsWith(QLatin1Char('['))) {
                // Keys count only inside this group: a `Name` under `[Desktop Action new]` is
                // passed over.
                inEntry = line == QLatin1String("[Desktop Entry]");
                continue;
            }
            const qsizetype equals = line.indexOf(QLatin1Char('='));
            // The key must match whole, so `Name[de]` does not answer for `Name`. The split is at
            // the first equals sign: `Exec=app --mode=fast` gives `app --mode=fast`. A line that
            // starts with one has no key and is skipped.
            if (inEntry && equals > 0 && line.left(equals).trimmed() == key)
                return line.mid(equals + 1).trimmed();
        }
        // The first entry that opens decides; the other place is not tried when the key is absent
        // from it.
        return std::nullopt;
    }
    return std::nullopt;
}

XTestKeySender::XTestKeySender() : m_x(std::make_unique<XlibConnection>()) {}
XTestKeySender::~XTestKeySender() = default;

bool XTestKeySender::canPostPaste()
{
    if (!m_x->display)
        return false;
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(m_x->display, &eventBase, &errorBase, &major, &minor))
        return false;
    // A key that the current keyboard layout lacks has keycode 0 and cannot be sent.
    return XKeysymToKeycode(m_x->display, XK_Control_L) != 0 && XKeysymToKeycode(m_x->display, XK_v) != 0;
}

bool XTestKeySender::postPaste(PasteChord chord)
{
    if (!canPostPaste())
        return false;
    const KeyCode control = XKeysymToKeycode(m_x->display, XK_Control_L);
    const KeyCode shift = XKeysymToKeycode(m_x->display, XK_Shift_L);
    const KeyCode v = XKeysymToKeycode(m_x->display, XK_v);
    const bool withShift = chord == PasteChord::terminal && shift;
    // Modifiers go down before v and up after it, in reverse order, so the receiver sees v with
    // them held and each press has its release.
    XTestFakeKeyEvent(m_x->display, control, True, CurrentTime);
    if (withShift)
        XTestFakeKeyEvent(m_x->display, shift, True, CurrentTime);
    XTestFakeKeyEvent(m_x->display, v, True, CurrentTime);
    XTestFakeKeyEvent(m_x->display, v, False, CurrentTime);
    if (withShift)
        XTestFakeKeyEvent(m_x->display, shift, False, CurrentTime);
    XTestFakeKeyEvent(m_x->display, control, False, CurrentTime);
    XFlush(m_x->display);
    return true;
}

X11InputState::X11InputState() : m_x(std::make_unique<XlibConnection>()) {}
X11InputState::~X11InputState() = default;

// Gives 0 without a display or when the pointer is on another X screen, the same as with nothing
// held. In those two cases `location` is left untouched, so `pointerLocation` answers (0, 0).
unsigned X11InputState::queryMask(QPointF* location)
{
    if (!m_x->display)
        return 0;
    Window root = None, child = None;
    int rootX = 0, rootY = 0, winX = 0, winY = 0;
    unsigned mask = 0;
    if (!XQueryPointer(m_x->display, m_x->root(), &root, &child, &rootX, &rootY, &winX, &winY, &mask))
        return 0;
    if (location) {
        const qreal ratio = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->devicePixelRatio() : 1.0;
        *location = QPointF(rootX / ratio, rootY / ratio);
    }
    return mask;
}

bool X11InputState::isLeftButtonDown() { return queryMask(nullptr) & Button1Mask; }

bool X11InputState::isModifierHeld()
{
    // Shift, Ctrl, Alt and Super; Lock (Caps Lock) and Mod2 (Num Lock) do not count.
    return queryMask(nullptr) & (ShiftMask | ControlMask | Mod1Mask | Mod4Mask);
}

QPointF X11InputState::pointerLocation()
{
    QPointF location;
    queryMask(&location);
    return location;
}

} // namespace Platform
