/*
 * Plays the desktop around a program under test, in two halves. The status area takes the
 * watcher's name on the session bus, collects the items that programs register, and then reads
 * their icons and works their menus over D-Bus as a panel would. The free functions stand in for
 * the person at the screen: xdotool and xwininfo find windows and send input, and the
 * accessibility tree tells where a control is, so that its frame can go to clickAt(). start() has
 * to succeed before an item can register, and this thread has to handle events for the
 * registration to arrive.
 */
#include "DesktopUserFixture.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMetaType>
#include <QDBusReply>
#include <QDBusVariant>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QTest>

#undef signals
#include <atspi/atspi.h>

namespace {

const QString kWatcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString kWatcherPath = QStringLiteral("/StatusNotifierWatcher");
// Menus are asked for at this one fixed path, not at a path the item announces, so an item that
// keeps its menu elsewhere gives no answer here.
const QString kMenuPath = QStringLiteral("/MenuBar");
const QString kMenuInterface = QStringLiteral("com.canonical.dbusmenu");

// One node of a dbusmenu layout: (ia{sv}av).
struct MenuNode {
    int id = 0;
    QVariantMap properties;
    QList<MenuNode> children;
};

// Each child is wrapped in a variant holding another structure of the same shape, so reading it
// calls this operator again until a node has no children. Begin and end calls have to pair up, or
// what follows is read from the wrong place.
const QDBusArgument& operator>>(const QDBusArgument& argument, MenuNode& node)
{
    argument.beginStructure();
    argument >> node.id >> node.properties;
    argument.beginArray();
    while (!argument.atEnd()) {
        QDBusVariant child;
        argument >> child;
        MenuNode childNode;
        child.variant().value<QDBusArgument>() >> childNode;
        node.children.append(childNode);
    }
    argument.endArray();
    argument.endStructure();
    return argument;
}

QDBusMessage menuCall(const QString& service, const QString& method, const QVariantList& arguments)
{
    QDBusMessage call = QDBusMessage::createMethodCall(service, kMenuPath, kMenuInterface, method);
    call.setArguments(arguments);
    // The status area's watcher lives on this thread: while the menu is asked, it still answers
    // the program, as a panel would (a program asking it whether icons are shown would otherwise
    // wait out both calls).
    return QDBusConnection::sessionBus().call(call, QDBus::BlockWithGui, 5000);
}

// The visible items of the menu's top level, with their labels.
std::optional<QList<MenuNode>> visibleItems(const QString& service)
{
    // As a panel does before it shows a menu: the program brings its titles up to date.
    menuCall(service, QStringLiteral("AboutToShow"), { 0 });
    // Parent 0 is the menu's root, depth -1 asks for the whole tree and the empty list for every
    // property. The reply holds a revision number first and the layout second, hence the index 1
    // below.
    const QDBusMessage reply = menuCall(service, QStringLiteral("GetLayout"), { 0, -1, QStringList() });
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() < 2)
        return std::nullopt;
    MenuNode root;
    reply.arguments().at(1).value<QDBusArgument>() >> root;
    QList<MenuNode> items;
    // dbusmenu leaves out properties that have their default value, so an item without `visible`
    // counts as visible and one without `type` as an ordinary item.
    for (const MenuNode& child : root.children) {
        if (child.properties.value(QStringLiteral("visible"), true).toBool()
            && child.properties.value(QStringLiteral("type")).toString() != QLatin1String("separator"))
            items.append(child);
    }
    return items;
}

bool run(const QString& program, const QStringList& arguments, QByteArray* output = nullptr)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(10000) || process.exitStatus() != QProcess::NormalExit)
        return false;
    // Handed over even when the exit code is not 0, so callers look at the result before they use
    // the output.
    if (output)
        *output = process.readAllStandardOutput();
    return process.exitCode() == 0;
}

// --- AT-SPI ---

struct Unref {
    void operator()(gpointer object) const
    {
        if (object)
            g_object_unref(object);
    }
};
using Ref = std::unique_ptr<AtspiAccessible, Unref>;

// Takes over the string: libatspi hands out a copy that the caller has to free. A null, as after a
// failed question, becomes an empty string.
QString takeString(gchar* text)
{
    const QString result = QString::fromUtf8(text ? text : "");
    g_free(text);
    return result;
}

bool showing(AtspiAccessible* object)
{
    AtspiStateSet* states = atspi_accessible_get_state_set(object);
    if (!states)
        return false;
    const bool shown = atspi_state_set_contains(states, ATSPI_STATE_SHOWING);
    g_object_unref(states);
    return shown;
}

// Depth-first through the shown part of a tree; answers the first object `match` accepts (a new
// reference).
template <typename Match> AtspiAccessible* findShown(AtspiAccessible* object, Match&& match, int& budget)
{
    // The budget is shared by the whole search, not given to each branch, so a huge or endlessly
    // nested tree ends the search after that many objects with nothing found.
    if (--budget < 0)
        return nullptr;
    if (match(object)) {
        // The caller's Ref drops its reference on the way out of the loop, so the match needs one
        // of its own to outlive the search.
        g_object_ref(object);
        return object;
    }
    const int count = atspi_accessible_get_child_count(object, nullptr);
    for (int i = 0; i < count; ++i) {
        Ref child(atspi_accessible_get_child_at_index(object, i, nullptr));
        // A hidden child is skipped with everything under it, which costs nothing from the budget.
        if (!child || !showing(child.get()))
            continue;
        if (AtspiAccessible* found = findShown(child.get(), match, budget))
            return found;
    }
    return nullptr;
}

template <typename Match> Ref findInProgram(qint64 pid, Match&& match)
{
    // Runs once for the process. atspi_init answers 1 when it was initialised already, which is as
    // good as 0. The timeout keeps a hanging program from holding up a single question for more
    // than three seconds.
    static const bool ready = [] {
        const int status = atspi_init();
        atspi_set_timeout(3000, 3000);
        return status == 0 || status == 1;
    }();
    if (!ready)
        return nullptr;
    Ref desktop(atspi_get_desktop(0));
    if (!desktop)
        return nullptr;
    const int count = atspi_accessible_get_child_count(desktop.get(), nullptr);
    for (int i = 0; i < count; ++i) {
        Ref app(atspi_accessible_get_child_at_index(desktop.get(), i, nullptr));
        if (!app || atspi_accessible_get_process_id(app.get(), nullptr) != pid)
            continue;
        // With caching off, names and states are asked of the program itself, so a control that
        // has just changed is not seen as it was before.
        atspi_accessible_set_cache_mask(app.get(), ATSPI_CACHE_NONE);
        int budget = 5000;
        return Ref(findShown(app.get(), match, budget));
    }
    return nullptr;
}

auto roleAndName(const QString& role, const std::function<bool(const QString&)>& name)
{
    // The role is compared first, so the name, which is another question to the program, is asked
    // for only when the role fits. Both values are held by copy because the matcher outlives this
    // call.
    return [role, name](AtspiAccessible* object) {
        return takeString(atspi_accessible_get_role_name(object, nullptr)) == role
            && name(takeString(atspi_accessible_get_name(object, nullptr)));
    };
}

} // namespace

StatusAreaUnderTest::StatusAreaUnderTest()
{
    qDBusRegisterMetaType<QVariantMap>();
}

StatusAreaUnderTest::~StatusAreaUnderTest()
{
    if (!m_started)
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    bus.unregisterObject(kWatcherPath);
    bus.unregisterService(kWatcherService);
}

std::optional<QString> StatusAreaUnderTest::start()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return QStringLiteral("no session bus");
    // The object goes up before the name: a program watching for the name may call as soon as it
    // appears, and would otherwise find nothing there.
    if (!bus.registerObject(kWatcherPath, this,
            QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals
                | QDBusConnection::ExportAllProperties))
        return QStringLiteral("the status area's object could not be registered");
    if (!bus.registerService(kWatcherService)) {
        bus.unregisterObject(kWatcherPath);
        return QStringLiteral("another status area holds %1").arg(kWatcherService);
    }
    m_started = true;
    return std::nullopt;
}

void StatusAreaUnderTest::RegisterStatusNotifierItem(const QString& service, const QDBusMessage& message)
{
    // An item may name itself by its path only; its bus name is then the caller's.
    const QString name = service.startsWith(QLatin1Char('/')) ? message.service() : service;
    // A call from :1.42 with the path /StatusNotifierItem is kept as :1.42. An item that registers
    // twice is kept once but announced again.
    if (!m_items.contains(name))
        m_items.append(name);
    emit StatusNotifierItemRegistered(name);
}

void StatusAreaUnderTest::RegisterStatusNotifierHost(const QString&) { }

// Waiting turns the event loop, which is what lets a registration reach this object meanwhile. A
// timeout of 0 serves to check the items already known.
std::optional<QString> StatusAreaUnderTest::itemOf(qint64 pid, int timeoutMs)
{
    std::optional<QString> found;
    (void)QTest::qWaitFor(
        [&] {
            auto* bus = QDBusConnection::sessionBus().interface();
            for (const QString& item : m_items) {
                // The bus says which process owns the name. A name whose owner has gone gives an
                // invalid reply and is passed over, so old entries may stay in the list.
                const QDBusReply<uint> owner = bus->servicePid(item);
                if (owner.isValid() && qint64(owner.value()) == pid) {
                    found = item;
                    return true;
                }
            }
            return false;
        },
        timeoutMs);
    return found;
}

QImage StatusAreaUnderTest::iconOf(qint64 pid)
{
    const auto item = itemOf(pid, 0);
    if (!item)
        return {};
    QDBusMessage get = QDBusMessage::createMethodCall(*item, QStringLiteral("/StatusNotifierItem"),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << QStringLiteral("org.kde.StatusNotifierItem") << QStringLiteral("IconPixmap");
    const QDBusMessage reply = QDBusConnection::sessionBus().call(get, QDBus::Block, 5000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    // a(iiay): each picture's width, height and ARGB32 pixels in network byte order.
    const auto pictures = reply.arguments().constFirst().value<QDBusVariant>().variant().value<QDBusArgument>();
    QImage largest;
    pictures.beginArray();
    while (!pictures.atEnd()) {
        int width = 0;
        int height = 0;
        QByteArray bytes;
        pictures.beginStructure();
        pictures >> width >> height >> bytes;
        pictures.endStructure();
        // A picture is taken when its byte count fits, 22x22 needing 22 * 22 * 4 = 1936, and it is
        // wider than the best so far. Its structure is closed by now, so skipping it leaves the
        // reader at the next one.
        if (width <= 0 || height <= 0 || bytes.size() != qsizetype(width) * height * 4 || width <= largest.width())
            continue;
        QImage image(width, height, QImage::Format_ARGB32);
        for (int y = 0; y < height; ++y) {
            auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < width; ++x) {
                const auto* p = reinterpret_cast<const uchar*>(bytes.constData()) + (qsizetype(y) * width + x) * 4;
                // The bytes FF 20 40 60 are alpha, red, green and blue, giving qRgba(0x20, 0x40,
                // 0x60, 0xFF) whatever the machine's own byte order.
                row[x] = qRgba(p[1], p[2], p[3], p[0]);
            }
        }
        largest = image;
    }
    pictures.endArray();
    return largest;
}

std::optional<QStringList> StatusAreaUnderTest::menuLabels(qint64 pid)
{
    const auto item = itemOf(pid, 0);
    if (!item)
        return std::nullopt;
    const auto items = visibleItems(*item);
    if (!items)
        return std::nullopt;
    QStringList labels;
    for (const MenuNode& node : *items)
        labels.append(node.properties.value(QStringLiteral("label")).toString());
    return labels;
}

std::optional<QString> StatusAreaUnderTest::choose(qint64 pid, const QString& label)
{
    const auto item = itemOf(pid, 0);
    if (!item)
        return QStringLiteral("the program has no status item");
    const auto items = visibleItems(*item);
    if (!items)
        return QStringLiteral("the status item's menu did not answer");
    for (const MenuNode& node : *items) {
        if (node.properties.value(QStringLiteral("label")).toString() != label)
            continue;
        // The types matter: Event takes an int, a string, a variant and an unsigned time, so the 0
        // is wrapped in a QDBusVariant and the seconds are cast to uint.
        const QDBusMessage reply = menuCall(*item, QStringLiteral("Event"),
            { node.id, QStringLiteral("clicked"), QVariant::fromValue(QDBusVariant(0)),
                uint(QDateTime::currentSecsSinceEpoch()) });
        if (reply.type() == QDBusMessage::ErrorMessage)
            return reply.errorMessage();
        return std::nullopt;
    }
    return QStringLiteral("the menu has no item \"%1\"").arg(label);
}

std::optional<quint64> findWindow(qint64 pid, const QString& titlePattern, int timeoutMs)
{
    std::optional<quint64> found;
    (void)QTest::qWaitFor(
        [&] {
            QByteArray output;
            if (!run(QStringLiteral("xdotool"),
                    // --all: by default xdotool takes a window that meets either condition,
                    // any window of the process.
                    { QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("--onlyvisible"),
                        QStringLiteral("--pid"), QString::number(pid), QStringLiteral("--name"),
                        titlePattern },
                    &output))
                return false;
            // xdotool prints one id per line and the first is taken. With no output value(0) is
            // empty, the conversion fails and the wait goes on.
            const QList<QByteArray> ids = output.trimmed().split('\n');
            bool ok = false;
            const quint64 id = ids.value(0).toULongLong(&ok);
            if (ok)
                found = id;
            return ok;
        },
        timeoutMs);
    return found;
}

bool isWindowShown(quint64 window)
{
    QByteArray output;
    // A window that is gone makes xwininfo fail, which reads as not shown.
    return run(QStringLiteral("xwininfo"), { QStringLiteral("-id"), QString::number(window) }, &output)
        && output.contains("IsViewable");
}

std::optional<quint64> focusedWindow()
{
    QByteArray output;
    if (!run(QStringLiteral("xdotool"), { QStringLiteral("getactivewindow") }, &output))
        return std::nullopt;
    bool ok = false;
    const quint64 id = output.trimmed().toULongLong(&ok);
    return ok ? std::optional<quint64>(id) : std::nullopt;
}

std::optional<QRect> controlFrame(qint64 pid, const QString& role, const QString& name)
{
    Ref control = findInProgram(pid, roleAndName(role, [&](const QString& n) { return n == name; }));
    if (!control)
        return std::nullopt;
    AtspiComponent* component = atspi_accessible_get_component_iface(control.get());
    if (!component)
        return std::nullopt;
    // Asked for in screen coordinates, so the frame can be given to clickAt() as it is.
    AtspiRect* rect = atspi_component_get_extents(component, ATSPI_COORD_TYPE_SCREEN, nullptr);
    g_object_unref(component);
    if (!rect)
        return std::nullopt;
    const QRect frame(rect->x, rect->y, rect->width, rect->height);
    g_free(rect);
    return frame.isEmpty() ? std::nullopt : std::optional<QRect>(frame);
}

std::optional<QRect> settledControlFrame(
    qint64 pid, const QString& role, const QString& name, int timeoutMs)
{
    // Settled: the same frame read again a quarter second later.
    constexpr int kSettleMs = 250;
    QElapsedTimer clock;
    clock.start();
    std::optional<QRect> last;
    while (clock.elapsed() < timeoutMs) {
        const auto frame = controlFrame(pid, role, name);
        // Frames read at y 10, 40 and 40 settle at the third read. A read that finds no control
        // clears `last`, so the two equal ones have to follow each other.
        if (frame && frame == last)
            return frame;
        last = frame;
        QTest::qWait(frame ? kSettleMs : 100);
    }
    return std::nullopt;
}

std::optional<QString> controlName(qint64 pid, const QString& role, const QString& prefix)
{
    Ref control
        = findInProgram(pid, roleAndName(role, [&](const QString& n) { return n.startsWith(prefix); }));
    if (!control)
        return std::nullopt;
    return takeString(atspi_accessible_get_name(control.get(), nullptr));
}

bool clickAt(const QRect& frame)
{
    const QPoint centre = frame.center();
    // --sync holds the click back until the pointer has moved; without it the button could go down
    // at the old place.
    return run(QStringLiteral("xdotool"),
        { QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(centre.x()),
            QString::number(centre.y()), QStringLiteral("click"), QStringLiteral("1") });
}

bool typeKeys(const QString& keys)
{
    return run(
        QStringLiteral("xdotool"), { QStringLiteral("key"), QStringLiteral("--clearmodifiers"), keys });
}

bool playChord(const QStringList& modifiers, const QString& key)
{
    QStringList arguments;
    for (const QString& modifier : modifiers)
        arguments << QStringLiteral("keydown") << modifier;
    // Control and Shift with r become down Control, down Shift, down r, up r, up Shift, up
    // Control, so the modifiers are held for the whole key press.
    arguments << QStringLiteral("keydown") << key << QStringLiteral("keyup") << key;
    for (auto it = modifiers.crbegin(); it != modifiers.crend(); ++it)
        arguments << QStringLiteral("keyup") << *it;
    return run(QStringLiteral("xdotool"), arguments);
}

QImage saveWindowShot(quint64 window, const QString& name)
{
    // Without a screen to grab from the answer is an empty image and no file is written.
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return {};
    const QImage image = screen->grabWindow(WId(window)).toImage();
    const QString folder = QStringLiteral(TOVREN_TEST_OUTPUT);
    QDir().mkpath(folder);
    image.save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
    return image;
}
