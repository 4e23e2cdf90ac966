#pragma once

// Walking and reading the accessibility tree of other programs over AT-SPI: the element that
// holds a library object, the bounded walks that find a program, its active window, its focused
// field or the element under a point, and the text offsets in UTF-16 units. Each call runs on the
// accessibility queue, as the rest of the library does; only AtSpiAccessibility uses them.
#include "Platform/Accessibility.h"
#include "Platform/SerialQueue.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QString>
#include <algorithm>
#include <atspi/atspi.h>
#include <chrono>
#include <memory>
#include <optional>
#include <unistd.h>

namespace Platform::AtSpiTree {

// A program that does not answer within this time is treated as having nothing to offer.
inline constexpr int kCallTimeoutMs = 800;

// The focused field is found by walking the active window; a huge tree is cut short.
inline constexpr int kMaxNodes = 4000;

inline constexpr qint64 kWalkBudgetMs = 700;

// Finding the focused field among all programs, the walk included: a program that owns its name
// on the bus but never answers costs at most this, after which the question answers nothing.
inline constexpr qint64 kFocusBudgetMs = 1500;

// How long a question for the focused field waits for some window to become active again, as one
// does when a key grab ends, and how often it asks meanwhile.
inline constexpr qint64 kGrabSettleMs = 400;
inline constexpr int kGrabSettlePauseMs = 40;

class AtSpiElement final : public AccessibleElement {
public:
    AtSpiElement(AtspiAccessible* object, std::weak_ptr<SerialQueue> queue)
        : m_object(object)
        , m_queue(std::move(queue))
    {
        g_object_ref(object);
    }
    // Letting go of the last reference runs the library (it forgets the object), so that happens
    // on the queue too, wherever the element is dropped; only once the queue is gone, here.
    ~AtSpiElement() override
    {
        std::shared_ptr<SerialQueue> queue = m_queue.lock();
        if (queue && !queue->isCurrentThread() && QCoreApplication::instance()
            && !QCoreApplication::closingDown()) {
            queue->post([object = m_object] { g_object_unref(object); });
            return;
        }
        g_object_unref(m_object);
    }
    AtspiAccessible* object() const { return m_object; }

    bool sameAs(const AccessibleElement& other) const override
    {
        const auto* o = dynamic_cast<const AtSpiElement*>(&other);
        if (!o)
            return false;
        const AtspiObject* a = ATSPI_OBJECT(m_object);
        const AtspiObject* b = ATSPI_OBJECT(o->m_object);
        return a->app && b->app && g_strcmp0(a->app->bus_name, b->app->bus_name) == 0
            && g_strcmp0(a->path, b->path) == 0;
    }

private:
    AtspiAccessible* m_object;
    std::weak_ptr<SerialQueue> m_queue;
};

AtspiAccessible* objectOf(const ElementRef& element);

// Owns one reference of a GObject for a scope.
struct Ref {
    AtspiAccessible* p = nullptr;
    explicit Ref(AtspiAccessible* o)
        : p(o)
    {
    }
    ~Ref()
    {
        if (p)
            g_object_unref(p);
    }
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
};

// What the library may keep of a program's elements between calls: their states alone, and those
// are asked again at every read (hasState), so nothing kept is ever read. The library reads a
// program's elements once when it first meets the program (its answer to "GetItems", handled
// while some later call waits for its own answer) and asks each element for its states there
// unless it may keep them; over the connection of its own that a program offers, that question
// waits on the very dispatch it is asked from, and the queue hangs for good.
void keepOnlyWhatIsAskedAgain(AtspiAccessible* app);

// Whether the object has the state now: asked of its program, never from the library's copy.
bool hasState(AtspiAccessible* object, AtspiStateType state);

// Whether the object offers its text through the text interface, as every place text is typed
// into does.
bool hasTextInterface(AtspiAccessible* object);

void clearError(GError*& error);

// The UTF-16 offset of the character offset `chars` in `text`.
qint64 utf16Offset(const QString& text, qint64 chars);

qint64 characterOffset(const QString& text, qint64 units);

std::optional<QString> readText(AtspiAccessible* object);

// Visits the children of `parent` in order until `visit` answers an object (a new reference),
// which is answered; `visit` borrows each child. `exhausted` is asked before every call to the
// program: once it answers true nothing more is fetched.
template <typename Visit, typename Exhausted>
AtspiAccessible* firstChild(AtspiAccessible* parent, Visit&& visit, Exhausted&& exhausted)
{
    if (exhausted())
        return nullptr;
    GError* error = nullptr;
    const int count = atspi_accessible_get_child_count(parent, &error);
    clearError(error);
    for (int i = 0; i < count; ++i) {
        if (exhausted())
            return nullptr;
        AtspiAccessible* child = atspi_accessible_get_child_at_index(parent, i, &error);
        clearError(error);
        if (!child)
            continue;
        Ref childRef(child);
        if (AtspiAccessible* found = visit(child))
            return found;
    }
    return nullptr;
}

template <typename Visit> AtspiAccessible* firstChild(AtspiAccessible* parent, Visit&& visit)
{
    return firstChild(parent, std::forward<Visit>(visit), [] { return false; });
}

// A time limit for everything one question asks: each call may wait only for what is left.
class Deadline {
public:
    explicit Deadline(qint64 ms)
        : m_ms(ms)
    {
        m_clock.start();
    }
    qint64 left() const { return m_ms - m_clock.elapsed(); }
    // True once nothing is left; else the next calls wait at most what is left.
    bool spent() const
    {
        const qint64 l = left();
        if (l <= 0)
            return true;
        atspi_set_timeout(static_cast<gint>(std::min<qint64>(l, kCallTimeoutMs)), kCallTimeoutMs);
        return false;
    }

private:
    QElapsedTimer m_clock;
    qint64 m_ms;
};

// Visits the desktop's applications other than our own, uncached, until `visit` answers an
// object or `whole` is spent. Our own tree is never walked: we would be asking ourselves while
// waiting for the answer.
template <typename Visit> AtspiAccessible* firstInApplications(const Deadline& whole, Visit&& visit)
{
    AtspiAccessible* desktop = atspi_get_desktop(0);
    if (!desktop)
        return nullptr;
    Ref desktopRef(desktop);
    const qint64 self = ::getpid();
    return firstChild(
        desktop,
        [&](AtspiAccessible* app) -> AtspiAccessible* {
            GError* error = nullptr;
            const qint64 pid = atspi_accessible_get_process_id(app, &error);
            clearError(error);
            if (pid == self || pid <= 0)
                return nullptr;
            keepOnlyWhatIsAskedAgain(app);
            return visit(app, pid);
        },
        [&] { return whole.spent(); });
}

// The application object of a process (a new reference).
AtspiAccessible* applicationOf(const Deadline& whole, qint64 pid);

// The application's active window (a new reference), or nothing.
AtspiAccessible* activeWindowOf(const Deadline& whole, AtspiAccessible* app);

// Depth-first search for the focused descendant (a new reference), within a node and time budget
// that bound the walk itself: once either is spent no further call is made, and no call waits
// longer than what is left of the time.
AtspiAccessible* findFocused(AtspiAccessible* root, int& nodes, const QElapsedTimer& clock, qint64 budgetMs);
// The focused element below `window`, asked of its program in one call where the program's toolkit
// answers searches (GTK, Gecko); nothing where it does not, or when it found none in `budgetMs`.
AtspiAccessible* findFocusedBySearch(AtspiAccessible* window, qint64 budgetMs);
// The focused element below `window`: one search where the toolkit answers it, else the walk.
AtspiAccessible* focusedBelow(AtspiAccessible* window, qint64 budgetMs);

// Restores the usual call timeout when a bounded walk ends.
struct TimeoutRestore {
    ~TimeoutRestore() { atspi_set_timeout(kCallTimeoutMs, kCallTimeoutMs); }
};

// A time limit for a series of calls: each call may wait only for what is left of it.
class CallBudget {
public:
    CallBudget(std::chrono::milliseconds budget, std::chrono::milliseconds perCall)
        : m_end(std::chrono::steady_clock::now() + budget)
        , m_perCall(perCall)
    {
    }
    // Sets the next calls' timeout; false once nothing is left.
    bool next() const
    {
        const auto left
            = std::chrono::duration_cast<std::chrono::milliseconds>(m_end - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        atspi_set_timeout(static_cast<gint>(std::min(left, m_perCall).count()), kCallTimeoutMs);
        return true;
    }

private:
    std::chrono::steady_clock::time_point m_end;
    std::chrono::milliseconds m_perCall;
};

// The deepest element of `window` under a screen point (a new reference), or nothing when the
// window does not contain the point or the budget ran out.
AtspiAccessible* deepestAt(AtspiAccessible* window, gint x, gint y, const CallBudget& budget);

// Where elements let go of their object: the queue the library was started on. Read and written
// only there.
std::weak_ptr<SerialQueue>& elementQueue();

ElementRef wrap(AtspiAccessible* object);

bool isEditable(AtspiAccessible* object);

} // namespace Platform::AtSpiTree
