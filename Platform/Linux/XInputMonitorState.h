#pragma once

// What the X input monitor's reading thread and its main thread share: the connection, the hold
// being decided and its grabs, and the translation of each XInput event into what the handler
// sees. The monitor itself (XInputEventMonitor.cpp) starts and stops the thread and hands the
// deliveries to the handler.
#include "Platform/Linux/XInputEventMonitor.h"

#include <QLoggingCategory>
#include <QPointF>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <vector>

Q_DECLARE_LOGGING_CATEGORY(lcEventMonitor)

namespace Platform {

namespace XInput {

// The buttons a hold may use: left, middle, right, back, forward. Buttons 4 to 7 are the
// scroll wheel and are never grabbed.
inline constexpr std::array<int, 5> grabbedButtons { 1, 2, 3, 8, 9 };

// The event's button number as the family counts them (left 0, right 1, middle 2, then the rest).
int buttonNumberOf(int xButton);
bool isScrollButton(int xButton);
// X modifier state → the stored shortcut masks (Ctrl is Command, Super is Control, Alt is
// Option).
std::uint64_t modifierFlagsOf(unsigned int state);
// The core state bit of a pointer button (only the first five have one).
unsigned int buttonMask(unsigned int xButton);

// How a pointer device's raw motion maps to a screen position while the pointer is frozen.
struct DeviceAxes {
    bool absolute = false;
    double minX = 0, maxX = 0, minY = 0, maxY = 0;
};

} // namespace XInput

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
    std::map<int, XInput::DeviceAxes> devices;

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
            state |= down == button && type == ButtonPress ? 0 : XInput::buttonMask(down);
        if (type == ButtonRelease)
            state |= XInput::buttonMask(button);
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

    XInput::DeviceAxes axesOf(int deviceId)
    {
        if (auto it = devices.find(deviceId); it != devices.end())
            return it->second;
        XInput::DeviceAxes axes;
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
        const XInput::DeviceAxes axes = axesOf(raw->sourceid);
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

} // namespace Platform
