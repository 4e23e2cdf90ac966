#include "Platform/Linux/XInputEventMonitor.h"

#include "Platform/Linux/ShortTurns.h"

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

// After Qt's headers, which Xlib's macros would break.
#include "Platform/Linux/XInputMonitorState.h"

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

} // namespace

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
        // Made now, not at the first selection: the cursor's font is read from the server, a
        // round trip that a hold would wait for.
        d->crosshair = XCreateFontCursor(d->display, XC_crosshair);
        // Named as cursor themes name it, so that anyone asking the server sees what it is.
        XFixesSetCursorName(d->display, d->crosshair, "crosshair");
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
    for (int button : XInput::grabbedButtons) {
        if (XIGrabButton(d->display, d->master, button, root, None, XIGrabModeSync, XIGrabModeAsync, False,
                &grab, 1, &modifiers)
            != 0) {
            for (int taken : XInput::grabbedButtons)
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
    for (int button : XInput::grabbedButtons)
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
    // The claimed press's grab is active until its button goes up, and the cursor of an active
    // grab is the one the whole screen shows; the grab takes its cursor along when it ends.
    XChangeActivePointerGrab(d->display, 0, d->crosshair, CurrentTime);
    XFlush(d->display);
}

void XInputEventMonitor::readLoop()
{
    // This thread decides a held press in time: it runs as soon as an event wakes it.
    askForShortTurns();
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
