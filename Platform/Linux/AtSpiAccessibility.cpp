// AT-SPI's headers pull in GLib, whose structs use the name "signals"; they must come first.
#include "Platform/Linux/AtSpiAccessibility.h"

#include "Platform/Linux/AtSpiFlatText.h"
#include "Platform/Linux/AtSpiTree.h"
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
#include <dlfcn.h>
#include <unistd.h>

namespace Platform {

using namespace AtSpiTree;

struct AtSpiAccessibility::Start {
    enum Status { starting, ready, failed };
    std::atomic<Status> status { starting };
};

namespace {

// The main context that serves the library's connections, on the thread that runs the library
// (the accessibility queue's); null on every other thread.
thread_local GMainContext* t_libraryContext = nullptr;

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
        if (!t_libraryContext) {
            // Kept for the thread's life: the library's connections stay attached to it.
            t_libraryContext = g_main_context_get_thread_default();
            if (t_libraryContext)
                g_main_context_ref(t_libraryContext);
            else
                // Without a GLib event loop on the queue the library's messages are simply never
                // dispatched; its calls wait on the connection themselves and need none.
                t_libraryContext = g_main_context_new();
        }
        const int status = atspi_init();
        const bool ready = status == 0 || status == 1;
        if (ready) {
            atspi_set_main_context(t_libraryContext);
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
    QDBusMessage ask
        = QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
            QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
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
        QElapsedTimer settling;
        settling.start();
        while (true) {
            bool anyActive = false;
            AtspiAccessible* found = firstInApplications(
                whole, [&whole, &anyActive](AtspiAccessible* app, qint64) -> AtspiAccessible* {
                    AtspiAccessible* window = activeWindowOf(whole, app);
                    if (!window)
                        return nullptr;
                    anyActive = true;
                    Ref windowRef(window);
                    return focusedBelow(window, std::min(kWalkBudgetMs, whole.left()));
                });
            // While a key grab is held (our own shortcut's, until its release has been seen by
            // every program) GTK says none of its windows is active. The grab ends at the
            // release, so a question asked just then is asked again until a window is active.
            if (found || anyActive || settling.elapsed() >= kGrabSettleMs
                || whole.left() <= kGrabSettlePauseMs)
                return wrap(found);
            QThread::msleep(kGrabSettlePauseMs);
        }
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
        return wrap(focusedBelow(window, std::min(kWalkBudgetMs, whole.left())));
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
        auto flat = FlatText::read(object, false);
        return flat ? std::optional(std::move(flat->text)) : std::nullopt;
    });
}

std::optional<TextRange> AtSpiAccessibility::selectedRange(const ElementRef& element)
{
    return onQueue("selectedRange", [&]() -> std::optional<TextRange> {
        AtspiAccessible* object = objectOf(element);
        if (!object)
            return std::nullopt;
        const auto flat = FlatText::read(object, true);
        return flat ? flat->selection : std::nullopt;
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
        // Written in the object's own characters: a rich-text field's paragraphs are objects of
        // their own, and its text only stands for them, so it is not written this way at all.
        const auto current = readText(object);
        if (!current || current->contains(QChar(0xFFFC)))
            return -1;
        const auto range = ownSelection(object, *current);
        AtspiEditableText* editable = atspi_accessible_get_editable_text_iface(object);
        if (!editable || !range) {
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
        keepOnlyWhatIsAskedAgain(app);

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

// The library attaches each connection it opens to GLib's global default context: its connection
// to the accessibility bus when it starts, and the connection of its own that a program offers
// (GTK's do) when it first meets that program. That context is the one the main thread's event
// loop runs. The queue calls over such a connection, and closes it when the program ends, while the
// main thread may be handling its messages: libdbus then aborts the process ("dbus_watch_handle
// ... watch != NULL") or the heap is corrupted. The library asks for that context through this
// function alone; on the thread that runs the library it is answered the queue's own context, so
// that every connection of the library is served where the library runs. Everywhere else, and for
// GLib itself (which calls its own), the default context as ever.
extern "C" __attribute__((visibility("default"))) GMainContext* g_main_context_default(void)
{
    if (GMainContext* own = Platform::t_libraryContext)
        return own;
    using Default = GMainContext* (*)();
    static const auto glibs = reinterpret_cast<Default>(dlsym(RTLD_NEXT, "g_main_context_default"));
    return glibs();
}
