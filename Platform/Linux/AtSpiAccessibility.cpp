// AT-SPI's headers pull in GLib, whose structs use the name "signals"; they must come first.
#include "Platform/Linux/AtSpiAccessibility.h"

#include "Platform/Linux/AtSpiTrustWatch.h"
#include "Platform/SerialQueue.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QScreen>
#include <QSet>
#include <QThread>
#include <algorithm>
#include <atspi/atspi.h>
#include <cmath>
#include <unistd.h>

namespace Platform {

namespace {

// A program that does not answer within this time is treated as having nothing to offer.
constexpr int kCallTimeoutMs = 800;
// The focused field is found by walking the active window; a huge tree is cut short.
constexpr int kMaxNodes = 4000;
constexpr qint64 kWalkBudgetMs = 700;
// Finding the focused field among all programs, the walk included: a program that owns its name
// on the bus but never answers costs at most this, after which the question answers nothing.
constexpr qint64 kFocusBudgetMs = 1500;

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

AtspiAccessible* objectOf(const ElementRef& element)
{
    auto* e = dynamic_cast<AtSpiElement*>(element.get());
    return e ? e->object() : nullptr;
}

// Owns one reference of a GObject for a scope.
struct Ref {
    AtspiAccessible* p = nullptr;
    explicit Ref(AtspiAccessible* o) : p(o) {}
    ~Ref()
    {
        if (p)
            g_object_unref(p);
    }
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
};

bool hasState(AtspiAccessible* object, AtspiStateType state)
{
    AtspiStateSet* set = atspi_accessible_get_state_set(object);
    if (!set)
        return false;
    const bool has = atspi_state_set_contains(set, state);
    g_object_unref(set);
    return has;
}

// Whether the object offers its text through the text interface, as every place text is typed
// into does.
bool hasTextInterface(AtspiAccessible* object)
{
    AtspiText* text = atspi_accessible_get_text_iface(object);
    if (!text)
        return false;
    g_object_unref(text);
    return true;
}

void clearError(GError*& error)
{
    if (error) {
        g_error_free(error);
        error = nullptr;
    }
}

// The UTF-16 offset of the character offset `chars` in `text`.
qint64 utf16Offset(const QString& text, qint64 chars)
{
    qint64 units = 0;
    for (qint64 c = 0; c < chars && units < text.size(); ++c)
        units += text.at(units).isHighSurrogate() && units + 1 < text.size() ? 2 : 1;
    return units;
}

qint64 characterOffset(const QString& text, qint64 units)
{
    qint64 chars = 0;
    for (qint64 u = 0; u < units && u < text.size(); ++chars)
        u += text.at(u).isHighSurrogate() && u + 1 < text.size() ? 2 : 1;
    return chars;
}

std::optional<QString> readText(AtspiAccessible* object)
{
    AtspiText* text = atspi_accessible_get_text_iface(object);
    if (!text)
        return std::nullopt;
    GError* error = nullptr;
    gchar* chars = atspi_text_get_text(text, 0, -1, &error);
    g_object_unref(text);
    if (error) {
        clearError(error);
        g_free(chars);
        return std::nullopt;
    }
    QString result = QString::fromUtf8(chars ? chars : "");
    g_free(chars);
    return result;
}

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
            atspi_accessible_set_cache_mask(app, ATSPI_CACHE_NONE);
            return visit(app, pid);
        },
        [&] { return whole.spent(); });
}

// The application object of a process (a new reference).
AtspiAccessible* applicationOf(const Deadline& whole, qint64 pid)
{
    return firstInApplications(whole, [pid](AtspiAccessible* app, qint64 appPid) -> AtspiAccessible* {
        return appPid == pid ? static_cast<AtspiAccessible*>(g_object_ref(app)) : nullptr;
    });
}

// The application's active window (a new reference), or nothing.
AtspiAccessible* activeWindowOf(const Deadline& whole, AtspiAccessible* app)
{
    return firstChild(
        app,
        [](AtspiAccessible* window) -> AtspiAccessible* {
            return hasState(window, ATSPI_STATE_ACTIVE) ? static_cast<AtspiAccessible*>(g_object_ref(window))
                                                        : nullptr;
        },
        [&] { return whole.spent(); });
}

// Depth-first search for the focused descendant (a new reference), within a node and time budget
// that bound the walk itself: once either is spent no further call is made, and no call waits
// longer than what is left of the time.
AtspiAccessible* findFocused(AtspiAccessible* root, int& nodes, const QElapsedTimer& clock, qint64 budgetMs)
{
    const auto exhausted = [&] {
        const qint64 left = budgetMs - clock.elapsed();
        if (nodes > kMaxNodes || left <= 0)
            return true;
        atspi_set_timeout(static_cast<gint>(std::min<qint64>(left, kCallTimeoutMs)), kCallTimeoutMs);
        return false;
    };
    ++nodes;
    if (exhausted())
        return nullptr;
    if (hasState(root, ATSPI_STATE_FOCUSED)) {
        g_object_ref(root);
        return root;
    }
    return firstChild(
        root, [&](AtspiAccessible* child) { return findFocused(child, nodes, clock, budgetMs); }, exhausted);
}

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
AtspiAccessible* deepestAt(AtspiAccessible* window, gint x, gint y, const CallBudget& budget)
{
    GError* error = nullptr;
    AtspiAccessible* current = window;
    g_object_ref(current);
    for (int depth = 0; depth < 64; ++depth) {
        AtspiComponent* c = atspi_accessible_get_component_iface(current);
        if (!c)
            break;
        if (!budget.next()) {
            g_object_unref(c);
            g_object_unref(current);
            return nullptr;
        }
        AtspiAccessible* child = atspi_component_get_accessible_at_point(c, x, y, ATSPI_COORD_TYPE_SCREEN, &error);
        g_object_unref(c);
        clearError(error);
        if (!child || child == current) {
            if (child)
                g_object_unref(child);
            break;
        }
        g_object_unref(current);
        current = child;
    }
    return current;
}

// Where elements let go of their object: the queue the library was started on. Read and written
// only there.
std::weak_ptr<SerialQueue>& elementQueue()
{
    static std::weak_ptr<SerialQueue> queue;
    return queue;
}

ElementRef wrap(AtspiAccessible* object)
{
    if (!object)
        return nullptr;
    auto element = std::make_shared<AtSpiElement>(object, elementQueue());
    g_object_unref(object); // the element holds its own reference
    return element;
}

bool isEditable(AtspiAccessible* object)
{
    AtspiEditableText* editable = atspi_accessible_get_editable_text_iface(object);
    if (!editable)
        return false;
    g_object_unref(editable);
    return hasState(object, ATSPI_STATE_EDITABLE);
}

} // namespace

struct AtSpiAccessibility::Start {
    enum Status { starting, ready, failed };
    std::atomic<Status> status { starting };
    // The main context of the queue's thread when it had none of its own.
    GMainContext* ownContext = nullptr;
    ~Start()
    {
        if (ownContext)
            g_main_context_unref(ownContext);
    }
};

namespace {

std::atomic<int> g_mainThreadCalls { 0 };

bool onMainThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

} // namespace

AtSpiAccessibility::AtSpiAccessibility()
    : m_queue(accessibilityQueue())
    , m_start(std::make_shared<Start>())
{
    // The library is started on the queue, never here: it may wait for the session bus to hand
    // out the accessibility bus's address. Its connection is then dispatched by the queue's own
    // main context: left on the default one, the main thread's event loop would run the library's
    // message handlers beside the queue's calls.
    m_queue->post([start = m_start, queue = std::weak_ptr<SerialQueue>(m_queue)] {
        elementQueue() = queue;
        GMainContext* context = g_main_context_get_thread_default();
        if (!context) {
            // Without a GLib event loop on the queue the library's messages are simply never
            // dispatched; its calls wait on the connection themselves and need none.
            start->ownContext = g_main_context_new();
            context = start->ownContext;
        }
        const int status = atspi_init();
        const bool ready = status == 0 || status == 1;
        if (ready) {
            atspi_set_main_context(context);
            atspi_set_timeout(kCallTimeoutMs, kCallTimeoutMs);
        }
        start->status = ready ? Start::ready : Start::failed;
    });
}

AtSpiAccessibility::~AtSpiAccessibility()
{
    // What was asked of the library finishes before the object it used goes.
    if (QCoreApplication::instance() && !QCoreApplication::closingDown() && !m_queue->isCurrentThread())
        m_queue->drain();
}

bool AtSpiAccessibility::ready() const
{
    return m_start->status == Start::ready;
}

int AtSpiAccessibility::mainThreadCalls()
{
    return g_mainThreadCalls.load();
}

template <typename Work> auto AtSpiAccessibility::onQueue(const char* what, Work&& work) -> decltype(work())
{
    if (onMainThread() && g_mainThreadCalls.fetch_add(1) == 0)
        qWarning("%s (%s)", kAskedOnMainThread, what);
    if (m_queue->isCurrentThread())
        return work();
    decltype(work()) answer {};
    m_queue->runAndWait([&] { answer = work(); });
    return answer;
}

bool AtSpiAccessibility::isTrusted()
{
    if (m_start->status == Start::failed)
        return false;
    // A plain method call: a proxy object would first read the bus's whole interface description,
    // which costs more than the question, and programs ask it often.
    QDBusMessage ask = QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                                      QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("Get"));
    ask << QStringLiteral("org.a11y.Status") << QStringLiteral("IsEnabled");
    QDBusReply<QDBusVariant> enabled = QDBusConnection::sessionBus().call(ask, QDBus::Block, kCallTimeoutMs);
    return enabled.isValid() && enabled.value().variant().toBool();
}

void AtSpiAccessibility::followTrust(std::function<void(bool)> onChange)
{
    if (!m_trustWatch)
        m_trustWatch = std::make_unique<AtSpiTrustWatch>(m_start->status != Start::failed);
    m_trustWatch->follow(std::move(onChange));
}

void AtSpiAccessibility::requestTrust()
{
    QDBusInterface status(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                          QStringLiteral("org.freedesktop.DBus.Properties"), QDBusConnection::sessionBus());
    if (!status.isValid())
        return;
    status.call(QStringLiteral("Set"), QStringLiteral("org.a11y.Status"), QStringLiteral("IsEnabled"),
                QVariant::fromValue(QDBusVariant(true)));
}

ElementRef AtSpiAccessibility::focusedElement()
{
    return onQueue("focusedElement", [&]() -> ElementRef {
        if (!ready())
            return nullptr;
        const TimeoutRestore restore;
        const Deadline whole(kFocusBudgetMs);
        return wrap(firstInApplications(whole, [&whole](AtspiAccessible* app, qint64) -> AtspiAccessible* {
            AtspiAccessible* window = activeWindowOf(whole, app);
            if (!window)
                return nullptr;
            Ref windowRef(window);
            QElapsedTimer clock;
            clock.start();
            int nodes = 0;
            return findFocused(window, nodes, clock, std::min(kWalkBudgetMs, whole.left()));
        }));
    });
}

ElementRef AtSpiAccessibility::focusedElement(qint64 pid)
{
    return onQueue("focusedElement", [&]() -> ElementRef {
        if (!ready() || pid == ::getpid())
            return nullptr;
        const TimeoutRestore restore;
        const Deadline whole(kFocusBudgetMs);
        AtspiAccessible* app = applicationOf(whole, pid);
        if (!app)
            return nullptr;
        Ref appRef(app);
        AtspiAccessible* window = activeWindowOf(whole, app);
        if (!window)
            return nullptr;
        Ref windowRef(window);
        QElapsedTimer clock;
        clock.start();
        int nodes = 0;
        return wrap(findFocused(window, nodes, clock, std::min(kWalkBudgetMs, whole.left())));
    });
}

ElementRef AtSpiAccessibility::focusedWindow(qint64 pid)
{
    return onQueue("focusedWindow", [&]() -> ElementRef {
        if (!ready() || pid == ::getpid())
            return nullptr;
        const TimeoutRestore restore;
        const Deadline whole(kFocusBudgetMs);
        AtspiAccessible* app = applicationOf(whole, pid);
        if (!app)
            return nullptr;
        Ref appRef(app);
        return wrap(activeWindowOf(whole, app));
    });
}

std::optional<qint64> AtSpiAccessibility::processId(const ElementRef& element)
{
    return onQueue("processId", [&]() -> std::optional<qint64> {
        AtspiAccessible* object = objectOf(element);
        if (!object)
            return std::nullopt;
        GError* error = nullptr;
        const guint pid = atspi_accessible_get_process_id(object, &error);
        if (error) {
            clearError(error);
            return std::nullopt;
        }
        return static_cast<qint64>(pid);
    });
}

QString AtSpiAccessibility::role(const ElementRef& element)
{
    return onQueue("role", [&]() -> QString {
        AtspiAccessible* object = objectOf(element);
        if (!object)
            return {};
        GError* error = nullptr;
        const AtspiRole role = atspi_accessible_get_role(object, &error);
        if (error) {
            clearError(error);
            return {};
        }
        switch (role) {
        case ATSPI_ROLE_TEXT:
        case ATSPI_ROLE_ENTRY:
        case ATSPI_ROLE_PASSWORD_TEXT:
            return QString::fromLatin1(hasState(object, ATSPI_STATE_MULTI_LINE) ? kTextArea : kTextField);
        case ATSPI_ROLE_COMBO_BOX:
            // A combo box that takes typing is a field; one that only offers a list is a pop-up button.
            return hasState(object, ATSPI_STATE_EDITABLE) ? QString::fromLatin1(kComboBox)
                                                          : QStringLiteral("AXPopUpButton");
        case ATSPI_ROLE_PUSH_BUTTON:
        case ATSPI_ROLE_TOGGLE_BUTTON:
            return QStringLiteral("AXButton");
        case ATSPI_ROLE_SLIDER:
            return QStringLiteral("AXSlider");
        case ATSPI_ROLE_MENU_BAR:
            return QStringLiteral("AXMenuBar");
        case ATSPI_ROLE_MENU:
            return QStringLiteral("AXMenu");
        case ATSPI_ROLE_MENU_ITEM:
        case ATSPI_ROLE_CHECK_MENU_ITEM:
        case ATSPI_ROLE_RADIO_MENU_ITEM:
        case ATSPI_ROLE_TEAROFF_MENU_ITEM:
            return QStringLiteral("AXMenuItem");
        case ATSPI_ROLE_TOOL_BAR:
            return QStringLiteral("AXToolbar");
        case ATSPI_ROLE_SCROLL_BAR:
            return QStringLiteral("AXScrollBar");
        case ATSPI_ROLE_SPIN_BUTTON:
            return QStringLiteral("AXIncrementor");
        case ATSPI_ROLE_SPLIT_PANE:
        case ATSPI_ROLE_SEPARATOR:
            return QStringLiteral("AXSplitter");
        case ATSPI_ROLE_TERMINAL:
            // A terminal takes what is typed without saying it is editable.
            if (hasTextInterface(object))
                return QString::fromLatin1(kTerminal);
            break;
        case ATSPI_ROLE_PARAGRAPH:
        case ATSPI_ROLE_SECTION:
        case ATSPI_ROLE_DOCUMENT_TEXT:
            // Rich text: an editable web page's paragraph or section, an office document's text.
            if (hasState(object, ATSPI_STATE_EDITABLE) && hasTextInterface(object))
                return QString::fromLatin1(kTextArea);
            break;
        case ATSPI_ROLE_DOCUMENT_WEB:
        case ATSPI_ROLE_DOCUMENT_FRAME:
            return QString::fromLatin1(kWebArea);
        case ATSPI_ROLE_FRAME:
        case ATSPI_ROLE_WINDOW:
        case ATSPI_ROLE_DIALOG:
            return QStringLiteral("AXWindow");
        default:
            break;
        }
        gchar* name = atspi_accessible_get_role_name(object, &error);
        clearError(error);
        QString result = QString::fromUtf8(name ? name : "");
        g_free(name);
        return result;
    });
}

QString AtSpiAccessibility::subrole(const ElementRef& element)
{
    return onQueue("subrole", [&]() -> QString {
        AtspiAccessible* object = objectOf(element);
        if (!object)
            return {};
        GError* error = nullptr;
        const AtspiRole role = atspi_accessible_get_role(object, &error);
        if (error) {
            clearError(error);
            return {};
        }
        return role == ATSPI_ROLE_PASSWORD_TEXT ? QString::fromLatin1(kSecureTextField) : QString();
    });
}

std::optional<QString> AtSpiAccessibility::value(const ElementRef& element)
{
    return onQueue("value", [&]() -> std::optional<QString> {
        AtspiAccessible* object = objectOf(element);
        if (!object)
            return std::nullopt;
        return readText(object);
    });
}

std::optional<TextRange> AtSpiAccessibility::selectedRange(const ElementRef& element)
{
    return onQueue("selectedRange", [&]() -> std::optional<TextRange> {
        AtspiAccessible* object = objectOf(element);
        if (!object)
            return std::nullopt;
        const auto text = readText(object);
        AtspiText* iface = atspi_accessible_get_text_iface(object);
        if (!iface || !text) {
            if (iface)
                g_object_unref(iface);
            return std::nullopt;
        }
        GError* error = nullptr;
        qint64 start = 0;
        qint64 end = 0;
        const int selections = atspi_text_get_n_selections(iface, &error);
        clearError(error);
        if (selections > 0) {
            AtspiRange* range = atspi_text_get_selection(iface, 0, &error);
            if (range) {
                start = std::min(range->start_offset, range->end_offset);
                end = std::max(range->start_offset, range->end_offset);
                g_free(range);
            }
        } else {
            start = end = atspi_text_get_caret_offset(iface, &error);
        }
        g_object_unref(iface);
        if (error || start < 0) {
            clearError(error);
            return std::nullopt;
        }
        const qint64 location = utf16Offset(*text, start);
        return TextRange { location, utf16Offset(*text, end) - location };
    });
}

bool AtSpiAccessibility::isValueSettable(const ElementRef& element)
{
    return onQueue("isValueSettable", [&]() -> bool {
        AtspiAccessible* object = objectOf(element);
        return object && isEditable(object);
    });
}

bool AtSpiAccessibility::isSelectedTextSettable(const ElementRef& element)
{
    return isValueSettable(element);
}

int AtSpiAccessibility::setSelectedText(const ElementRef& element, const QString& text)
{
    return onQueue("setSelectedText", [&]() -> int {
        AtspiAccessible* object = objectOf(element);
        if (!object)
            return -1;
        const auto current = readText(object);
        const auto range = selectedRange(element);
        AtspiEditableText* editable = atspi_accessible_get_editable_text_iface(object);
        if (!editable || !current || !range) {
            if (editable)
                g_object_unref(editable);
            return -1;
        }
        const gint start = static_cast<gint>(characterOffset(*current, range->location));
        const gint end = static_cast<gint>(characterOffset(*current, range->location + range->length));
        GError* error = nullptr;
        bool ok = true;
        if (end > start)
            ok = atspi_editable_text_delete_text(editable, start, end, &error);
        if (ok && !error) {
            const QByteArray utf8 = text.toUtf8();
            ok = atspi_editable_text_insert_text(
                editable, start, utf8.constData(), static_cast<gint>(utf8.size()), &error);
        }
        g_object_unref(editable);
        const int code = error ? (error->code ? error->code : -1) : (ok ? 0 : -1);
        clearError(error);
        return code;
    });
}

ElementRef AtSpiAccessibility::elementAtPoint(
    QPointF point, qint64 pid, QRectF window, std::chrono::milliseconds budget)
{
    return onQueue("elementAtPoint", [&]() -> ElementRef {
        // Our own windows are never asked: we would be waiting for our own answer.
        if (!ready() || pid <= 0 || pid == ::getpid())
            return nullptr;
        const qreal ratio
            = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->devicePixelRatio() : 1.0;
        const gint x = static_cast<gint>(point.x() * ratio);
        const gint y = static_cast<gint>(point.y() * ratio);
        const QRectF frame(window.topLeft() * ratio, window.size() * ratio);
        const CallBudget calls(budget, m_callTimeout);
        struct Restore {
            std::chrono::milliseconds timeout;
            ~Restore()
            {
                atspi_set_timeout(static_cast<gint>(std::max<qint64>(1, timeout.count())), kCallTimeoutMs);
            }
        } restore { m_callTimeout };

        // The program: its process is known from an earlier look, else asked once and remembered.
        AtspiAccessible* desktop = atspi_get_desktop(0);
        if (!desktop)
            return nullptr;
        Ref desktopRef(desktop);
        AtspiAccessible* app = nullptr;
        QSet<QByteArray> present;
        GError* error = nullptr;
        if (!calls.next())
            return nullptr;
        const int apps = atspi_accessible_get_child_count(desktop, &error);
        clearError(error);
        for (int i = 0; i < apps && !app; ++i) {
            if (!calls.next())
                return nullptr;
            AtspiAccessible* candidate = atspi_accessible_get_child_at_index(desktop, i, &error);
            clearError(error);
            if (!candidate)
                continue;
            Ref candidateRef(candidate);
            const AtspiObject* object = ATSPI_OBJECT(candidate);
            const QByteArray busName = object->app ? QByteArray(object->app->bus_name) : QByteArray();
            present.insert(busName);
            auto known = m_pidByBusName.constFind(busName);
            if (known == m_pidByBusName.cend() || busName.isEmpty()) {
                if (!calls.next())
                    return nullptr;
                const qint64 found = atspi_accessible_get_process_id(candidate, &error);
                clearError(error);
                if (busName.isEmpty() || found <= 0)
                    continue;
                known = m_pidByBusName.insert(busName, found);
            }
            if (*known == pid)
                app = static_cast<AtspiAccessible*>(g_object_ref(candidate));
        }
        // Programs that have gone are forgotten.
        if (!app) {
            for (auto it = m_pidByBusName.begin(); it != m_pidByBusName.end();)
                it = present.contains(it.key()) ? std::next(it) : m_pidByBusName.erase(it);
            return nullptr;
        }
        Ref appRef(app);
        atspi_accessible_set_cache_mask(app, ATSPI_CACHE_NONE);

        // The window: of those on screen that contain the point, the one whose area is the window
        // manager's window.
        if (!calls.next())
            return nullptr;
        const int windows = atspi_accessible_get_child_count(app, &error);
        clearError(error);
        AtspiAccessible* best = nullptr;
        double bestDistance = 0;
        for (int i = 0; i < windows; ++i) {
            if (!calls.next())
                break;
            AtspiAccessible* candidate = atspi_accessible_get_child_at_index(app, i, &error);
            clearError(error);
            if (!candidate)
                continue;
            Ref candidateRef(candidate);
            if (!calls.next())
                break;
            if (!hasState(candidate, ATSPI_STATE_SHOWING))
                continue;
            AtspiComponent* component = atspi_accessible_get_component_iface(candidate);
            if (!component || !calls.next()) {
                if (component)
                    g_object_unref(component);
                continue;
            }
            AtspiRect* extents = atspi_component_get_extents(component, ATSPI_COORD_TYPE_SCREEN, &error);
            g_object_unref(component);
            clearError(error);
            if (!extents)
                continue;
            const QRectF area(extents->x, extents->y, extents->width, extents->height);
            g_free(extents);
            if (!area.contains(QPointF(x, y)))
                continue;
            const double distance = std::abs(area.left() - frame.left()) + std::abs(area.top() - frame.top())
                + std::abs(area.width() - frame.width()) + std::abs(area.height() - frame.height());
            if (!best || distance < bestDistance) {
                if (best)
                    g_object_unref(best);
                best = static_cast<AtspiAccessible*>(g_object_ref(candidate));
                bestDistance = distance;
            }
        }
        if (!best)
            return nullptr;
        Ref bestRef(best);
        return wrap(deepestAt(best, x, y, calls));
    });
}

ElementRef AtSpiAccessibility::parent(const ElementRef& element)
{
    return onQueue("parent", [&]() -> ElementRef {
        AtspiAccessible* object = objectOf(element);
        if (!object)
            return nullptr;
        GError* error = nullptr;
        AtspiAccessible* parent = atspi_accessible_get_parent(object, &error);
        if (error) {
            clearError(error);
            if (parent)
                g_object_unref(parent);
            return nullptr;
        }
        return wrap(parent);
    });
}

std::chrono::milliseconds AtSpiAccessibility::setCallTimeout(std::chrono::milliseconds timeout)
{
    return onQueue("setCallTimeout", [&] {
        const auto previous = m_callTimeout;
        m_callTimeout = timeout;
        if (ready())
            atspi_set_timeout(static_cast<gint>(std::max<qint64>(1, timeout.count())), kCallTimeoutMs);
        return previous;
    });
}

} // namespace Platform
