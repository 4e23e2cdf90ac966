#include "Platform/Linux/XInputEventMonitor.h"

#include <QGuiApplication>
#include <QLoggingCategory>
#include <QScreen>
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/Xfixes.h>
#include <X11/keysym.h>
#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>
#include <poll.h>
#include <set>
#include <sys/eventfd.h>
#include <thread>
#include <unistd.h>
#include <vector>

Q_LOGGING_CATEGORY(lcEventMonitor, "com.larkwen.tovren.family.eventmonitor", QtInfoMsg)

namespace Platform {

namespace {

// Xlib's default error handler ends the process. An error on a monitor's own connection (a
// device unplugged between two requests, a grab that went away, a key another client holds)
// must only be logged; errors on any other connection go to whoever handled them before.
std::mutex monitorDisplaysMutex;
std::vector<Display*> monitorDisplays;
XErrorHandler previousErrorHandler = nullptr;

int monitorErrorHandler(Display* display, XErrorEvent* error)
{
    {
        std::lock_guard lock(monitorDisplaysMutex);
        if (std::find(monitorDisplays.begin(), monitorDisplays.end(), display) != monitorDisplays.end()) {
            // Escape with some modifiers may belong to the window manager (Alt+Escape, say):
            // that combination simply stays its.
            if (error->request_code == X_GrabKey && error->error_code == BadAccess) {
                static std::atomic<bool> told { false };
                if (!told.exchange(true))
                    qCDebug(lcEventMonitor) << "some combinations with Escape are other clients'";
            } else
                qCWarning(lcEventMonitor) << "X error" << int(error->error_code) << "on request"
                                          << int(error->request_code) << int(error->minor_code);
            return 0;
        }
    }
    return previousErrorHandler ? previousErrorHandler(display, error) : 0;
}

void watchErrors(Display* display, bool watch)
{
    std::lock_guard lock(monitorDisplaysMutex);
    if (watch) {
        if (monitorDisplays.empty()) {
            XErrorHandler previous = XSetErrorHandler(monitorErrorHandler);
            if (previous != monitorErrorHandler)
                previousErrorHandler = previous;
        }
        monitorDisplays.push_back(display);
    } else {
        monitorDisplays.erase(
            std::remove(monitorDisplays.begin(), monitorDisplays.end(), display), monitorDisplays.end());
    }
}

// The buttons a hold may use: left, middle, right, back, forward. Buttons 4 to 7 are the
// scroll wheel and are never grabbed.
constexpr std::array<int, 5> grabbedButtons { 1, 2, 3, 8, 9 };

int buttonNumberOf(int xButton)
{
    switch (xButton) {
    case 1:
        return 0;
    case 3:
        return 1;
    case 2:
        return 2;
    default:
        return xButton >= 8 ? xButton - 5 : xButton;
    }
}

bool isScrollButton(int xButton)
{
    return xButton >= 4 && xButton <= 7;
}

// X modifier state → the stored shortcut masks (Ctrl is Command, Super is Control, Alt is
// Option).
std::uint64_t modifierFlagsOf(unsigned int state)
{
    std::uint64_t flags = 0;
    if (state & ShiftMask)
        flags |= InputEvent::shiftFlag;
    if (state & ControlMask)
        flags |= InputEvent::commandFlag;
    if (state & Mod1Mask)
        flags |= InputEvent::optionFlag;
    if (state & Mod4Mask)
        flags |= InputEvent::controlFlag;
    return flags;
}

// The core state bit of a pointer button (only the first five have one).
unsigned int buttonMask(unsigned int xButton)
{
    return xButton >= 1 && xButton <= 5 ? (Button1Mask << (xButton - 1)) : 0;
}

// How a pointer device's raw motion maps to a screen position while the pointer is frozen.
struct DeviceAxes {
    bool absolute = false;
    double minX = 0, maxX = 0, minY = 0, maxY = 0;
};

} // namespace

// An event for the handler: `held` marks the press whose fate the handler's answer decides.
struct XInputEventMonitor::Delivery {
    InputEvent event;
    bool held = false;
    std::uint64_t serial = 0;
    std::uint64_t generation = 0;
};

struct XInputEventMonitor::State {
    enum class Hold {
        none,
        frozen, // the press is held by the server; the pointer is frozen
        claimed, // the press is ours; the rest of it comes through the grab
        passed, // the press was given back; its button is still down
    };

    std::chrono::milliseconds decisionLimit;
    QString lastError;

    // Main thread only.
    bool running = false;
    Handler handler;
    // The serial of the last held press delivered to the handler: repost() and claim concern it.
    std::uint64_t handlerSerial = 0;

    // Set on the main thread while the reading thread is not running.
    Display* display = nullptr;
    int xiOpcode = 0;
    int master = 0;
    KeyCode escapeKey = 0;
    Cursor crosshair = None;
    double ratio = 1;
    int wake = -1; // an eventfd that wakes the reading thread
    std::thread reader;

    // Everything below, and every Xlib call on `display`, under this lock.
    std::mutex mutex;
    bool quit = false;
    std::uint64_t generation = 0;
    HoldRules rules;
    // Set once the owner gave one: from then on presses are decided here, without a limit.
    std::optional<PressDecision> decision;
    Hold hold = Hold::none;
    unsigned int heldButton = 0;
    std::uint64_t heldSerial = 0;
    QPointF origin; // physical pixels
    QPointF estimate; // physical pixels
    // Until the handler answers for the held press, the time by which it must.
    std::optional<std::chrono::steady_clock::time_point> deadline;
    // The handler has not answered for the held press yet.
    bool awaitingAnswer = false;
    bool escapeGrabbed = false;
    bool motionSelected = false;
    // Buttons pressed during a claimed press and sent on to the window under the pointer.
    std::set<unsigned int> forwarded;
    std::map<int, DeviceAxes> devices;

    QPointF logical(QPointF physical) const { return physical / ratio; }

    void allow(int mode)
    {
        XIAllowEvents(display, master, mode, CurrentTime);
        XFlush(display);
    }

    // Escape with any of Shift, Ctrl, Alt and Super, in any Caps Lock and Num Lock state, one
    // combination at a time: one that another client holds stays its own.
    void grabEscape(bool grab)
    {
        if (grab == escapeGrabbed || !escapeKey)
            return;
        const Window root = DefaultRootWindow(display);
        constexpr std::array<unsigned int, 6> kBits { ShiftMask, ControlMask, Mod1Mask, Mod4Mask, LockMask,
            Mod2Mask };
        for (unsigned int combination = 0; combination < (1u << kBits.size()); ++combination) {
            unsigned int modifiers = 0;
            for (size_t bit = 0; bit < kBits.size(); ++bit)
                modifiers |= (combination & (1u << bit)) ? kBits[bit] : 0;
            if (grab)
                XGrabKey(display, escapeKey, modifiers, root, False, GrabModeAsync, GrabModeAsync);
            else
                XUngrabKey(display, escapeKey, modifiers, root);
        }
        XFlush(display);
        escapeGrabbed = grab;
    }

    // Raw events: presses, releases and keys always (scrolls, the release that ends a click,
    // Escape while idle); motion only while a press is held, when it is what decides.
    void selectRaw(bool motion)
    {
        std::array<unsigned char, XIMaskLen(XI_LASTEVENT)> mask {};
        XISetMask(mask.data(), XI_RawButtonPress);
        XISetMask(mask.data(), XI_RawButtonRelease);
        XISetMask(mask.data(), XI_RawKeyPress);
        if (motion)
            XISetMask(mask.data(), XI_RawMotion);
        XIEventMask raw { XIAllDevices, static_cast<int>(mask.size()), mask.data() };
        XISelectEvents(display, DefaultRootWindow(display), &raw, 1);
        XFlush(display);
        motionSelected = motion;
    }

    // The held press goes to the window below, followed by what the user did meanwhile.
    void giveBack()
    {
        allow(XIReplayDevice);
        hold = Hold::passed;
        deadline.reset();
        grabEscape(false);
        selectRaw(false);
    }

    void claim()
    {
        allow(XIAsyncDevice);
        hold = Hold::claimed;
        deadline.reset();
        selectRaw(false);
    }

    // The claimed press's button went up: the grab is over.
    void endClaim()
    {
        hold = Hold::none;
        grabEscape(false);
        if (!forwarded.empty()) {
            // Buttons still down keep the grab alive: let go of it, so that their releases
            // reach the window that received their presses.
            XIUngrabDevice(display, master, CurrentTime);
            XFlush(display);
            forwarded.clear();
        }
    }

    // Sends a press or release of another button, which a claimed press's grab brought to us, to
    // the deepest window under the pointer as a core event, which toolkits accept from anyone.
    void forward(int type, const XIDeviceEvent* e)
    {
        const Window root = DefaultRootWindow(display);
        Window window = root;
        Window target = root;
        int rootX = 0, rootY = 0, x = 0, y = 0;
        unsigned int state = 0;
        for (int depth = 0; depth < 32; ++depth) {
            Window reportedRoot = None, child = None;
            int wx = 0, wy = 0;
            if (!XQueryPointer(display, window, &reportedRoot, &child, &rootX, &rootY, &wx, &wy, &state))
                break;
            target = window;
            x = wx;
            y = wy;
            if (child == None)
                break;
            window = child;
        }
        const auto button = static_cast<unsigned int>(e->detail);
        // A core event carries the state from just before it. The program never saw the press we
        // hold, so its button is not down as far as the program knows; the other buttons sent
        // on to it are.
        constexpr unsigned int kAllButtons
            = Button1Mask | Button2Mask | Button3Mask | Button4Mask | Button5Mask;
        state &= ~kAllButtons;
        for (unsigned int down : forwarded)
            state |= down == button && type == ButtonPress ? 0 : buttonMask(down);
        if (type == ButtonRelease)
            state |= buttonMask(button);
        XEvent event {};
        event.xbutton.type = type;
        event.xbutton.display = display;
        event.xbutton.window = target;
        event.xbutton.root = root;
        event.xbutton.subwindow = None;
        event.xbutton.time = e->time;
        event.xbutton.x = x;
        event.xbutton.y = y;
        event.xbutton.x_root = rootX;
        event.xbutton.y_root = rootY;
        event.xbutton.state = state;
        event.xbutton.button = button;
        event.xbutton.same_screen = True;
        XSendEvent(display, target, True, type == ButtonPress ? ButtonPressMask : ButtonReleaseMask, &event);
        XFlush(display);
    }

    DeviceAxes axesOf(int deviceId)
    {
        if (auto it = devices.find(deviceId); it != devices.end())
            return it->second;
        DeviceAxes axes;
        int count = 0;
        if (XIDeviceInfo* info = XIQueryDevice(display, deviceId, &count)) {
            // The test device places the pointer at absolute screen coordinates.
            if (count > 0 && QByteArray(info[0].name).contains("XTEST")) {
                axes.absolute = true;
                axes.maxX = axes.maxY = -1;
            }
            for (int c = 0; count > 0 && c < info[0].num_classes; ++c) {
                if (info[0].classes[c]->type != XIValuatorClass)
                    continue;
                auto* v = reinterpret_cast<XIValuatorClassInfo*>(info[0].classes[c]);
                if (v->mode != XIModeAbsolute || v->max <= v->min || v->number > 1)
                    continue;
                axes.absolute = true;
                (v->number == 0 ? axes.minX : axes.minY) = v->min;
                (v->number == 0 ? axes.maxX : axes.maxY) = v->max;
            }
            XIFreeDeviceInfo(info);
        }
        devices[deviceId] = axes;
        return axes;
    }

    // Follows a raw motion of a physical device: absolute devices are scaled to the screen,
    // relative ones add their (accelerated) movement.
    void follow(const XIRawEvent* raw)
    {
        const DeviceAxes axes = axesOf(raw->sourceid);
        const double* value = raw->valuators.values;
        std::optional<double> x, y;
        for (int i = 0; i < raw->valuators.mask_len * 8 && i < 2; ++i) {
            if (!XIMaskIsSet(raw->valuators.mask, i))
                continue;
            (i == 0 ? x : y) = *value++;
        }
        const Screen* screen = DefaultScreenOfDisplay(display);
        auto place = [&](double v, double min, double max, int size) {
            return max > min ? (v - min) / (max - min) * (size - 1) : v;
        };
        if (axes.absolute) {
            if (x)
                estimate.setX(place(*x, axes.minX, axes.maxX, WidthOfScreen(screen)));
            if (y)
                estimate.setY(place(*y, axes.minY, axes.maxY, HeightOfScreen(screen)));
        } else {
            estimate += QPointF(x.value_or(0), y.value_or(0));
        }
    }

    bool driftedTooFar() const
    {
        const QPointF delta = logical(estimate) - logical(origin);
        return std::hypot(delta.x(), delta.y()) > rules.stillnessTolerance;
    }

    // One event from the server, with the lock held; what the handler is to see is appended.
    void process(XGenericEventCookie* cookie, std::vector<Delivery>& out);
    // Whether the owner's decision lets this press be held. Runs the decision's check with the
    // lock held, on this thread.
    bool decisionHolds(QPointF location, std::uint64_t serial);
    // Deliveries produced outside the reading loop (a late yield), picked up by it.
    std::vector<Delivery> pending;
    std::weak_ptr<State> self;
};

bool XInputEventMonitor::State::decisionHolds(QPointF location, std::uint64_t serial)
{
    if (!decision->mayArm)
        return false;
    if (!decision->yields)
        return true;
    // A slower check may answer later, from its own thread: the press it concerns is given back if
    // it is still held.
    std::weak_ptr<State> weak = self;
    const std::uint64_t startedIn = generation;
    auto yieldLater = [weak, serial, startedIn] {
        const std::shared_ptr<State> state = weak.lock();
        if (!state)
            return;
        std::lock_guard lock(state->mutex);
        if (state->quit || state->generation != startedIn || state->heldSerial != serial
            || state->hold != Hold::frozen)
            return;
        state->giveBack();
        InputEvent yielded;
        yielded.type = InputEvent::Type::yielded;
        yielded.location = state->logical(state->origin);
        yielded.time = std::chrono::steady_clock::now();
        state->pending.push_back({ yielded, false, serial, state->generation });
        const std::uint64_t one = 1;
        (void)::write(state->wake, &one, sizeof one);
    };
    return !decision->yields(location, std::move(yieldLater));
}

void XInputEventMonitor::State::process(XGenericEventCookie* cookie, std::vector<Delivery>& out)
{
    const auto now = std::chrono::steady_clock::now();
    auto report = [&](InputEvent in, bool held = false) {
        in.time = now;
        out.push_back({ in, held, heldSerial, generation });
    };

    switch (cookie->evtype) {
    case XI_ButtonPress:
    case XI_ButtonRelease:
    case XI_Motion: {
        const auto* e = static_cast<const XIDeviceEvent*>(cookie->data);
        const auto button = static_cast<unsigned int>(e->detail);
        InputEvent in;
        in.location = logical(QPointF(e->root_x, e->root_y));
        in.buttonNumber = buttonNumberOf(e->detail);
        in.modifierFlags = modifierFlagsOf(static_cast<unsigned>(e->mods.effective));
        if (cookie->evtype == XI_Motion) {
            if (hold == Hold::claimed) {
                in.type = InputEvent::Type::drag;
                in.buttonNumber = buttonNumberOf(int(heldButton));
                report(in);
            }
            return;
        }
        // Scrolls come through a claimed press's grab too, as buttons 4 to 7; their raw copies
        // already reported them.
        if (isScrollButton(e->detail))
            return;
        if (cookie->evtype == XI_ButtonRelease) {
            in.type = InputEvent::Type::release;
            if (forwarded.erase(button)) {
                forward(ButtonRelease, e);
                report(in);
            } else if (hold == Hold::claimed && button == heldButton) {
                endClaim();
                report(in);
            }
            return;
        }
        in.type = InputEvent::Type::press;
        if (hold == Hold::claimed) {
            // Another button while the press is ours: it is the program's under the pointer.
            forwarded.insert(button);
            forward(ButtonPress, e);
            report(in);
            return;
        }
        // A passive grab just activated: the pointer is frozen until this press is decided. (A
        // press that was given back earlier is over, even if its release went unseen.)
        bool holdable = in.buttonNumber == rules.buttonNumber
            && (in.modifierFlags & InputEvent::gestureBlockingFlags) == 0;
        if (holdable && decision)
            holdable = decisionHolds(in.location, heldSerial + 1);
        if (decision && in.buttonNumber == rules.buttonNumber)
            in.heldByMonitor = holdable;
        if (!holdable) {
            allow(XIReplayDevice);
            hold = Hold::none;
            report(in);
            return;
        }
        hold = Hold::frozen;
        heldButton = button;
        origin = estimate = QPointF(e->root_x, e->root_y);
        ++heldSerial;
        // With a decision of the owner's the press is decided already: the handler may be late.
        if (decision)
            deadline.reset();
        else
            deadline = now + decisionLimit;
        awaitingAnswer = true;
        grabEscape(true);
        selectRaw(true);
        if (rules.claimPresses)
            claim();
        report(in, true);
        return;
    }
    case XI_RawMotion:
    case XI_RawButtonPress:
    case XI_RawButtonRelease:
    case XI_RawKeyPress: {
        const auto* raw = static_cast<const XIRawEvent*>(cookie->data);
        // The physical (slave) device's copy only; the master's copy of the same event is
        // queued with the frozen pointer.
        if (raw->deviceid != raw->sourceid)
            return;
        InputEvent in;
        in.location = logical(estimate);
        if (cookie->evtype == XI_RawKeyPress) {
            const KeySym sym = XkbKeycodeToKeysym(display, static_cast<KeyCode>(raw->detail), 0, 0);
            if (IsModifierKey(sym)) {
                // Raw events reach us whoever has the focus: a modifier pressed alone while a
                // press is held means the press was meant for something else, where the rules
                // say so.
                if (hold == Hold::frozen && rules.modifierGivesBack)
                    giveBack();
                in.type = InputEvent::Type::modifiersChanged;
                report(in);
                return;
            }
            const bool escape = sym == XK_Escape;
            if (hold == Hold::frozen) {
                // Escape drops a press the handler took (the rest of it is swallowed); one it has
                // not answered for yet waits for that answer, so that a press it passes is never
                // lost.
                if (!escape)
                    giveBack();
                else if (!deadline)
                    claim();
            }
            in.type = InputEvent::Type::keyDown;
            in.keyCode = escape ? InputEvent::escapeKeyCode : -1;
            report(in);
        } else if (cookie->evtype == XI_RawButtonPress) {
            if (isScrollButton(raw->detail)) {
                if (hold == Hold::frozen)
                    giveBack();
                in.type = InputEvent::Type::scroll;
                report(in);
            }
        } else if (cookie->evtype == XI_RawButtonRelease) {
            if (static_cast<unsigned int>(raw->detail) == heldButton
                && (hold == Hold::frozen || hold == Hold::passed)) {
                // A release while held gives the whole click back: the press, then this release,
                // which the server queued behind it.
                if (hold == Hold::frozen)
                    giveBack();
                hold = Hold::none;
                in.type = InputEvent::Type::release;
                in.buttonNumber = buttonNumberOf(raw->detail);
                report(in);
            }
        } else if (hold == Hold::frozen) {
            follow(raw);
            in.type = InputEvent::Type::drag;
            in.location = logical(estimate);
            in.buttonNumber = buttonNumberOf(int(heldButton));
            if (driftedTooFar())
                giveBack();
            report(in);
        }
        return;
    }
    default:
        return;
    }
}

XInputEventMonitor::XInputEventMonitor(std::chrono::milliseconds decisionLimit, QObject* parent)
    : QObject(parent)
    , d(std::make_shared<State>())
{
    d->decisionLimit = decisionLimit;
    d->self = d;
}

XInputEventMonitor::~XInputEventMonitor()
{
    stop();
    if (d->wake >= 0)
        ::close(d->wake);
    if (d->display && d->crosshair != None)
        XFreeCursor(d->display, d->crosshair);
    if (d->display) {
        XCloseDisplay(d->display);
        watchErrors(d->display, false);
    }
}

QString XInputEventMonitor::lastError() const
{
    return d->lastError;
}

bool XInputEventMonitor::isRunning() const
{
    return d->running;
}

void XInputEventMonitor::setHoldRules(const HoldRules& rules)
{
    std::lock_guard lock(d->mutex);
    d->rules = rules;
}

void XInputEventMonitor::setPressDecision(PressDecision decision)
{
    std::lock_guard lock(d->mutex);
    d->decision = std::move(decision);
}

bool XInputEventMonitor::start(Handler handler)
{
    stop();
    if (!d->display) {
        d->display = XOpenDisplay(nullptr);
        if (!d->display) {
            d->lastError = QStringLiteral("No X display to watch the mouse on.");
            return false;
        }
        watchErrors(d->display, true);
        int event = 0, error = 0;
        int major = 2, minor = 2;
        if (!XQueryExtension(d->display, "XInputExtension", &d->xiOpcode, &event, &error)
            || XIQueryVersion(d->display, &major, &minor) != Success || major < 2
            || (major == 2 && minor < 2)) {
            d->lastError = QStringLiteral("The X server does not offer XInput 2.2.");
            XCloseDisplay(d->display);
            watchErrors(d->display, false);
            d->display = nullptr;
            return false;
        }
        int count = 0;
        if (XIDeviceInfo* info = XIQueryDevice(d->display, XIAllMasterDevices, &count)) {
            for (int i = 0; i < count && !d->master; ++i) {
                if (info[i].use == XIMasterPointer)
                    d->master = info[i].deviceid;
            }
            XIFreeDeviceInfo(info);
        }
        d->escapeKey = XKeysymToKeycode(d->display, XK_Escape);
    }
    if (!d->master) {
        d->lastError = QStringLiteral("The X server has no pointer.");
        return false;
    }
    if (d->wake < 0)
        d->wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (d->wake < 0) {
        d->lastError = QStringLiteral("The mouse monitor could not make its wake-up channel.");
        return false;
    }
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        d->ratio = app->primaryScreen() ? app->primaryScreen()->devicePixelRatio() : 1.0;

    const Window root = DefaultRootWindow(d->display);
    XIGrabModifiers modifiers { static_cast<int>(XIAnyModifier), 0 };
    std::array<unsigned char, XIMaskLen(XI_LASTEVENT)> grabMask {};
    XISetMask(grabMask.data(), XI_ButtonPress);
    XISetMask(grabMask.data(), XI_ButtonRelease);
    XISetMask(grabMask.data(), XI_Motion);
    XIEventMask grab { d->master, static_cast<int>(grabMask.size()), grabMask.data() };
    for (int button : grabbedButtons) {
        if (XIGrabButton(d->display, d->master, button, root, None, XIGrabModeSync, XIGrabModeAsync, False,
                &grab, 1, &modifiers)
            != 0) {
            for (int taken : grabbedButtons)
                XIUngrabButton(d->display, d->master, taken, root, 1, &modifiers);
            XFlush(d->display);
            d->lastError = QStringLiteral("Another program holds the mouse buttons.");
            return false;
        }
    }
    {
        std::lock_guard lock(d->mutex);
        d->selectRaw(false);
        XSync(d->display, False);
        d->quit = false;
        d->hold = State::Hold::none;
        d->deadline.reset();
        d->forwarded.clear();
        d->devices.clear();
        ++d->generation;
    }
    d->handler = std::move(handler);
    d->running = true;
    d->reader = std::thread([this] { readLoop(); });
    return true;
}

void XInputEventMonitor::stop()
{
    if (!d->running)
        return;
    {
        std::lock_guard lock(d->mutex);
        d->quit = true;
        ++d->generation; // what is still on its way to the handler is dropped
    }
    const std::uint64_t one = 1;
    (void)::write(d->wake, &one, sizeof one);
    d->reader.join();

    std::lock_guard lock(d->mutex);
    if (d->hold == State::Hold::frozen)
        d->allow(XIReplayDevice);
    // A claimed press would otherwise keep the pointer ours until its button goes up.
    if (d->hold == State::Hold::claimed || !d->forwarded.empty())
        XIUngrabDevice(d->display, d->master, CurrentTime);
    d->grabEscape(false);
    const Window root = DefaultRootWindow(d->display);
    XIGrabModifiers modifiers { static_cast<int>(XIAnyModifier), 0 };
    for (int button : grabbedButtons)
        XIUngrabButton(d->display, d->master, button, root, 1, &modifiers);
    unsigned char none = 0;
    XIEventMask raw { XIAllDevices, 1, &none };
    XISelectEvents(d->display, root, &raw, 1);
    // Drop what arrived meanwhile, so that a later start() begins with nothing stale.
    XSync(d->display, True);
    d->hold = State::Hold::none;
    d->deadline.reset();
    d->forwarded.clear();
    d->handler = nullptr;
    d->running = false;
}

void XInputEventMonitor::reenable()
{
    // Nothing turns this monitor off: a press given back for want of an answer has already gone
    // its way, and the grabs stay in place.
}

bool XInputEventMonitor::repost(const InputEvent& event)
{
    // Anything handed back after the press (its release, the moves meanwhile) is already queued
    // behind it: replaying the press delivers all of it, in order.
    if (event.type != InputEvent::Type::press)
        return true;
    std::lock_guard lock(d->mutex);
    if (!d->running || d->hold != State::Hold::frozen || d->heldSerial != d->handlerSerial)
        return false;
    d->giveBack();
    return true;
}

bool XInputEventMonitor::claimHeldPress()
{
    std::lock_guard lock(d->mutex);
    if (!d->running || d->heldSerial != d->handlerSerial)
        return false;
    if (d->hold == State::Hold::frozen)
        d->claim();
    return d->hold == State::Hold::claimed;
}

void XInputEventMonitor::showCrosshair()
{
    std::lock_guard lock(d->mutex);
    if (!d->running || d->hold != State::Hold::claimed || d->heldSerial != d->handlerSerial)
        return;
    if (d->crosshair == None) {
        d->crosshair = XCreateFontCursor(d->display, XC_crosshair);
        // Named as cursor themes name it, so that anyone asking the server sees what it is.
        XFixesSetCursorName(d->display, d->crosshair, "crosshair");
    }
    // The claimed press's grab is active until its button goes up, and the cursor of an active
    // grab is the one the whole screen shows; the grab takes its cursor along when it ends.
    XChangeActivePointerGrab(d->display, 0, d->crosshair, CurrentTime);
    XFlush(d->display);
}

void XInputEventMonitor::readLoop()
{
    const int connection = ConnectionNumber(d->display);
    std::vector<Delivery> deliveries;
    for (;;) {
        int timeout = -1;
        {
            std::lock_guard lock(d->mutex);
            if (d->quit)
                return;
            if (d->hold == State::Hold::frozen && d->deadline) {
                const auto left = std::chrono::ceil<std::chrono::milliseconds>(
                    *d->deadline - std::chrono::steady_clock::now());
                timeout = int(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
            }
        }
        std::array<pollfd, 2> fds { pollfd { connection, POLLIN, 0 }, pollfd { d->wake, POLLIN, 0 } };
        ::poll(fds.data(), fds.size(), timeout);
        if (fds[1].revents & POLLIN) {
            std::uint64_t count = 0;
            (void)::read(d->wake, &count, sizeof count);
        }

        {
            std::lock_guard lock(d->mutex);
            if (d->quit)
                return;
            if (d->hold == State::Hold::frozen && d->deadline
                && std::chrono::steady_clock::now() >= *d->deadline) {
                // Nobody answered in time: never leave the pointer frozen.
                d->giveBack();
                InputEvent disabled;
                disabled.type = InputEvent::Type::monitorDisabled;
                disabled.time = std::chrono::steady_clock::now();
                deliveries.push_back({ disabled, false, d->heldSerial, d->generation });
            }
            std::move(d->pending.begin(), d->pending.end(), std::back_inserter(deliveries));
            d->pending.clear();
            while (XPending(d->display) > 0) {
                XEvent event;
                XNextEvent(d->display, &event);
                XGenericEventCookie* cookie = &event.xcookie;
                // Core key events of the Escape grab are simply swallowed here.
                if (cookie->type != GenericEvent || cookie->extension != d->xiOpcode
                    || !XGetEventData(d->display, cookie))
                    continue;
                d->process(cookie, deliveries);
                XFreeEventData(d->display, cookie);
            }
        }
        if (!deliveries.empty())
            post(std::exchange(deliveries, {}));
    }
}

void XInputEventMonitor::post(std::vector<Delivery> deliveries)
{
    QMetaObject::invokeMethod(
        this,
        [this, deliveries = std::move(deliveries)] {
            for (const Delivery& delivery : deliveries)
                deliver(delivery);
        },
        Qt::QueuedConnection);
}

void XInputEventMonitor::deliver(const Delivery& delivery)
{
    {
        std::lock_guard lock(d->mutex);
        if (!d->running || delivery.generation != d->generation)
            return;
    }
    if (delivery.event.type == InputEvent::Type::monitorDisabled)
        qCWarning(lcEventMonitor) << "a held press was not decided in time and was given back";
    if (delivery.held)
        d->handlerSerial = delivery.serial;
    // A copy: the handler may stop the monitor, or start it again, while it runs.
    const Handler handler = d->handler;
    if (!handler)
        return;
    const EventDisposition answer = handler(delivery.event);
    if (!delivery.held)
        return;
    std::lock_guard lock(d->mutex);
    if (!d->running || delivery.generation != d->generation || d->hold != State::Hold::frozen
        || d->heldSerial != delivery.serial || !d->awaitingAnswer)
        return;
    d->awaitingAnswer = false;
    if (answer == EventDisposition::pass)
        d->giveBack();
    else
        d->deadline.reset(); // the handler keeps it; the rules above still give it back
}

} // namespace Platform
