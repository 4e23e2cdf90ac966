#include "Platform/Linux/XInputEventMonitor.h"

#include <QGuiApplication>
#include <QLoggingCategory>
#include <QPointer>
#include <QScreen>
#include <QSocketNotifier>
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XInput2.h>
#include <X11/keysym.h>
#include <algorithm>
#include <array>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

Q_LOGGING_CATEGORY(lcEventMonitor, "com.larkwen.tovren.family.eventmonitor")

namespace Platform {

namespace {

// Xlib's default error handler ends the process. An error on a monitor's own connection (a
// device unplugged between two requests, a grab that went away) must only be logged; errors
// on any other connection go to whoever handled them before.
std::mutex monitorDisplaysMutex;
std::vector<Display*> monitorDisplays;
XErrorHandler previousErrorHandler = nullptr;

int monitorErrorHandler(Display* display, XErrorEvent* error)
{
    {
        std::lock_guard lock(monitorDisplaysMutex);
        if (std::find(monitorDisplays.begin(), monitorDisplays.end(), display) != monitorDisplays.end()) {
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

// How a pointer device's raw motion maps to a screen position while the pointer is frozen.
struct DeviceAxes {
    bool absolute = false;
    double minX = 0, maxX = 0, minY = 0, maxY = 0;
};

} // namespace

struct XInputEventMonitor::State {
    enum class Hold {
        none,
        frozen, // the press is held by the server; the pointer is frozen
        claimed, // the press is ours; the rest of it comes through the grab
        passed, // the press was replayed; the button is still down
    };

    std::chrono::milliseconds watchdogLimit;
    Display* display = nullptr;
    int xiOpcode = 0;
    int master = 0;
    bool running = false;
    Handler handler;
    std::unique_ptr<QSocketNotifier> notifier;
    QString lastError;

    Hold hold = Hold::none;
    int heldButton = 0;
    QPointF estimate; // physical pixels
    std::map<int, DeviceAxes> devices;

    // The watchdog: a thread that replays a press held longer than the limit.
    std::mutex mutex;
    std::condition_variable wake;
    std::thread watchdog;
    bool quit = false;
    std::optional<std::chrono::steady_clock::time_point> frozenSince;

    double ratio() const
    {
        if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
            if (QScreen* screen = app->primaryScreen())
                return screen->devicePixelRatio();
        }
        return 1;
    }
    QPointF logical(QPointF physical) const { return physical / ratio(); }

    void setFrozen(bool frozen)
    {
        {
            std::lock_guard lock(mutex);
            if (frozen)
                frozenSince = std::chrono::steady_clock::now();
            else
                frozenSince.reset();
        }
        wake.notify_all();
    }

    // Ends the server's hold on the press: replay gives it to the window below, async keeps
    // it ours. Only the thread that clears frozenSince under the lock sends it.
    bool release(int mode)
    {
        {
            std::lock_guard lock(mutex);
            if (!frozenSince)
                return false;
            frozenSince.reset();
            XIAllowEvents(display, master, mode, CurrentTime);
            XFlush(display);
        }
        wake.notify_all();
        return true;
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
};

XInputEventMonitor::XInputEventMonitor(std::chrono::milliseconds watchdogLimit, QObject* parent)
    : QObject(parent)
    , d(std::make_unique<State>())
{
    d->watchdogLimit = watchdogLimit;
}

XInputEventMonitor::~XInputEventMonitor()
{
    stop();
    if (d->watchdog.joinable()) {
        {
            std::lock_guard lock(d->mutex);
            d->quit = true;
        }
        d->wake.notify_all();
        d->watchdog.join();
    }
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
        d->watchdog = std::thread([state = d.get(), self = QPointer<XInputEventMonitor>(this)] {
            std::unique_lock lock(state->mutex);
            while (!state->quit) {
                if (!state->frozenSince) {
                    state->wake.wait(lock);
                    continue;
                }
                const auto deadline = *state->frozenSince + state->watchdogLimit;
                if (state->wake.wait_until(lock, deadline) != std::cv_status::timeout || !state->frozenSince
                    || std::chrono::steady_clock::now() < deadline)
                    continue;
                // Nobody decided in time: never leave the pointer frozen.
                state->frozenSince.reset();
                XIAllowEvents(state->display, state->master, XIReplayDevice, CurrentTime);
                XFlush(state->display);
                QMetaObject::invokeMethod(
                    self,
                    [self] {
                        if (!self || !self->d->running)
                            return;
                        qCWarning(lcEventMonitor) << "a held press was not decided in time and was replayed";
                        {
                            // Unless a newer press is already held.
                            std::lock_guard lock(self->d->mutex);
                            if (self->d->hold == State::Hold::frozen && !self->d->frozenSince)
                                self->d->hold = State::Hold::passed;
                        }
                        InputEvent disabled;
                        disabled.type = InputEvent::Type::monitorDisabled;
                        if (auto handler = self->d->handler)
                            handler(disabled);
                    },
                    Qt::QueuedConnection);
            }
        });
    }
    if (!d->master) {
        d->lastError = QStringLiteral("The X server has no pointer.");
        return false;
    }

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

    std::array<unsigned char, XIMaskLen(XI_LASTEVENT)> rawMask {};
    XISetMask(rawMask.data(), XI_RawMotion);
    XISetMask(rawMask.data(), XI_RawButtonPress);
    XISetMask(rawMask.data(), XI_RawButtonRelease);
    XISetMask(rawMask.data(), XI_RawKeyPress);
    XIEventMask raw { XIAllDevices, static_cast<int>(rawMask.size()), rawMask.data() };
    XISelectEvents(d->display, root, &raw, 1);
    XSync(d->display, False);

    d->handler = std::move(handler);
    d->running = true;
    d->hold = State::Hold::none;
    d->devices.clear();
    d->notifier = std::make_unique<QSocketNotifier>(ConnectionNumber(d->display), QSocketNotifier::Read);
    connect(d->notifier.get(), &QSocketNotifier::activated, this, [this] { readEvents(); });
    readEvents();
    return true;
}

void XInputEventMonitor::stop()
{
    if (!d->running)
        return;
    d->release(XIReplayDevice);
    // A claimed press would otherwise keep the pointer ours until its button goes up.
    if (d->hold == State::Hold::claimed)
        XIUngrabDevice(d->display, d->master, CurrentTime);
    const Window root = DefaultRootWindow(d->display);
    XIGrabModifiers modifiers { static_cast<int>(XIAnyModifier), 0 };
    for (int button : grabbedButtons)
        XIUngrabButton(d->display, d->master, button, root, 1, &modifiers);
    unsigned char none = 0;
    XIEventMask raw { XIAllDevices, 1, &none };
    XISelectEvents(d->display, root, &raw, 1);
    // Drop what arrived meanwhile, so that a later start() begins with nothing stale.
    XSync(d->display, True);
    d->notifier.reset();
    d->handler = nullptr;
    d->running = false;
    d->hold = State::Hold::none;
}

void XInputEventMonitor::reenable()
{
    // Nothing turns this monitor off but the watchdog, which has already given the press back;
    // the grabs stay in place.
}

void XInputEventMonitor::repost(const InputEvent& event)
{
    // The server still holds the press, and queues what followed it: replaying the press
    // gives the window below the press and then everything after it, in order. Any other
    // event handed back is already queued behind it.
    if (event.type == InputEvent::Type::press && d->hold == State::Hold::frozen && d->release(XIReplayDevice))
        d->hold = State::Hold::passed;
}

void XInputEventMonitor::claimHeldPress()
{
    if (d->hold == State::Hold::frozen && d->release(XIAsyncDevice))
        d->hold = State::Hold::claimed;
}

void XInputEventMonitor::readEvents()
{
    if (!d->display)
        return;
    QPointer<XInputEventMonitor> self(this);
    while (self && d->running && XPending(d->display) > 0) {
        XEvent event;
        XNextEvent(d->display, &event);
        XGenericEventCookie* cookie = &event.xcookie;
        if (cookie->type != GenericEvent || cookie->extension != d->xiOpcode
            || !XGetEventData(d->display, cookie))
            continue;

        std::optional<InputEvent> out;
        bool endsHeldPress = false;
        using Hold = State::Hold;
        switch (cookie->evtype) {
        case XI_ButtonPress:
        case XI_ButtonRelease:
        case XI_Motion: {
            const auto* e = static_cast<const XIDeviceEvent*>(cookie->data);
            const QPointF at = d->logical(QPointF(e->root_x, e->root_y));
            InputEvent in;
            in.location = at;
            in.buttonNumber = buttonNumberOf(e->detail);
            in.modifierFlags = modifierFlagsOf(static_cast<unsigned>(e->mods.effective));
            if (cookie->evtype == XI_ButtonPress && d->hold != Hold::claimed) {
                // A grab just activated: the pointer is frozen until we decide. (A press that
                // was given back earlier is over, even if its release went unseen.)
                d->hold = Hold::frozen;
                d->heldButton = e->detail;
                d->estimate = QPointF(e->root_x, e->root_y);
                d->setFrozen(true);
                in.type = InputEvent::Type::press;
                const EventDisposition decision = d->handler ? d->handler(in) : EventDisposition::pass;
                if (!self)
                    return;
                if (decision == EventDisposition::pass && d->hold == Hold::frozen
                    && d->release(XIReplayDevice))
                    d->hold = Hold::passed;
            } else if (d->hold == Hold::claimed && !isScrollButton(e->detail)) {
                // (Scrolls come through the grab too, as buttons 4 to 7; the raw copy already
                // reported them as scrolls.)
                if (cookie->evtype == XI_Motion) {
                    in.type = InputEvent::Type::drag;
                    in.buttonNumber = buttonNumberOf(d->heldButton);
                } else {
                    in.type = cookie->evtype == XI_ButtonPress ? InputEvent::Type::press
                                                               : InputEvent::Type::release;
                    if (cookie->evtype == XI_ButtonRelease && e->detail == d->heldButton)
                        d->hold = Hold::none; // the grab ends with the button
                }
                out = in;
            }
            break;
        }
        case XI_RawMotion:
        case XI_RawButtonPress:
        case XI_RawButtonRelease:
        case XI_RawKeyPress: {
            const auto* raw = static_cast<const XIRawEvent*>(cookie->data);
            // The physical (slave) device's copy only; the master's copy of the same event
            // is queued with the frozen pointer.
            if (raw->deviceid != raw->sourceid)
                break;
            InputEvent in;
            in.location = d->logical(d->estimate);
            if (cookie->evtype == XI_RawKeyPress) {
                const KeySym sym = XkbKeycodeToKeysym(d->display, static_cast<KeyCode>(raw->detail), 0, 0);
                if (IsModifierKey(sym))
                    break; // modifiers change flags; they are not key presses
                in.type = InputEvent::Type::keyDown;
                in.keyCode = sym == XK_Escape ? InputEvent::escapeKeyCode : -1;
                out = in;
            } else if (cookie->evtype == XI_RawButtonPress) {
                if (isScrollButton(raw->detail)) {
                    in.type = InputEvent::Type::scroll;
                    out = in;
                }
            } else if (cookie->evtype == XI_RawButtonRelease) {
                if (raw->detail == d->heldButton && (d->hold == Hold::frozen || d->hold == Hold::passed)) {
                    in.type = InputEvent::Type::release;
                    in.buttonNumber = buttonNumberOf(raw->detail);
                    if (d->hold == Hold::passed)
                        d->hold = Hold::none;
                    else
                        endsHeldPress = true; // a replay now delivers the whole click
                    out = in;
                }
            } else if (d->hold == Hold::frozen) {
                d->follow(raw);
                in.type = InputEvent::Type::drag;
                in.location = d->logical(d->estimate);
                in.buttonNumber = buttonNumberOf(d->heldButton);
                out = in;
            }
            break;
        }
        default:
            break;
        }
        XFreeEventData(d->display, cookie);
        if (out && d->handler) {
            const Handler handler = d->handler;
            handler(*out);
            if (!self)
                return;
            if (endsHeldPress && d->hold == Hold::passed)
                d->hold = Hold::none;
        }
    }
}

} // namespace Platform
