/*
 * Puts an icon in the desktop's status area by offering an item object and a menu object on the
 * session bus, with a Qt tray icon as the fallback. Showing is a chain of asynchronous steps: the
 * bus name is requested, its answer leads to registration with the watcher, and that answer either
 * drops the tray icon or may bring it up. Each answer is checked against m_showing before it acts.
 * The setters store their value first, then pass it on, because the adaptor reads the icon's
 * current state and a tray icon made later is filled from it.
 */
#include "Platform/Linux/StatusNotifierIcon.h"

#include "Platform/Linux/DBusMenuExporter.h"
#include "Platform/MainThread.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QGuiApplication>
#include <QImage>
#include <QLoggingCategory>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QtEndian>

Q_LOGGING_CATEGORY(lcPanelIcon, "com.larkwen.platform.panelicon", QtInfoMsg)

namespace Platform {

namespace {

const QString kWatcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString kItemPath = QStringLiteral("/StatusNotifierItem");
const QString kMenuPath = QStringLiteral("/MenuBar");
// How long an answer from the bus may take before the question counts as unanswered.
constexpr int kAnswerMs = 5000;

void registerTypes()
{
    // The static's initialiser runs once, however many icons are made. Without it QtDBus could not
    // marshal the item's picture and tooltip properties.
    static const bool registered = [] {
        qDBusRegisterMetaType<StatusNotifierPixmap>();
        qDBusRegisterMetaType<StatusNotifierPixmaps>();
        qDBusRegisterMetaType<StatusNotifierToolTip>();
        return true;
    }();
    (void)registered;
}

QDBusMessage busCall(const QString& method, const QVariantList& arguments)
{
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
        QStringLiteral("/org/freedesktop/DBus"), QStringLiteral("org.freedesktop.DBus"), method);
    call.setArguments(arguments);
    return call;
}

// Sends `call` and hands its answer to `answered` on this thread, unless `context` is gone.
void ask(QObject* context, const QDBusMessage& call, std::function<void(const QDBusMessage&)> answered)
{
    // The watcher is a child of `context` and goes with it, which is what drops the answer. A
    // timeout or a bus error also arrives as a reply, so `answered` has to look at the message
    // type.
    auto* watcher
        = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call, kAnswerMs), context);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, context,
        [answered = std::move(answered)](QDBusPendingCallWatcher* finished) {
            finished->deleteLater();
            answered(finished->reply());
        });
}

} // namespace

QDBusArgument& operator<<(QDBusArgument& argument, const StatusNotifierPixmap& pixmap)
{
    // The order of the fields is the wire signature (iiay); the reading operator below must keep
    // the same order.
    argument.beginStructure();
    argument << pixmap.width << pixmap.height << pixmap.bytes;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, StatusNotifierPixmap& pixmap)
{
    argument.beginStructure();
    argument >> pixmap.width >> pixmap.height >> pixmap.bytes;
    argument.endStructure();
    return argument;
}

QDBusArgument& operator<<(QDBusArgument& argument, const StatusNotifierToolTip& toolTip)
{
    argument.beginStructure();
    argument << toolTip.iconName << toolTip.pixmaps << toolTip.title << toolTip.text;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, StatusNotifierToolTip& toolTip)
{
    argument.beginStructure();
    argument >> toolTip.iconName >> toolTip.pixmaps >> toolTip.title >> toolTip.text;
    argument.endStructure();
    return argument;
}

// --- the item's interface ---

StatusNotifierItemAdaptor::StatusNotifierItemAdaptor(QObject* object, StatusNotifierIcon& icon)
    : QDBusAbstractAdaptor(object)
    , m_icon(icon)
{
    // The adapted object is a plain QObject without these signals; the icon emits them on the
    // adaptor itself, so there is nothing to relay.
    setAutoRelaySignals(false);
}

QString StatusNotifierItemAdaptor::id() const
{
    return QCoreApplication::applicationName();
}

QString StatusNotifierItemAdaptor::title() const
{
    const QString name = QGuiApplication::applicationDisplayName();
    return name.isEmpty() ? m_icon.toolTip() : name;
}

StatusNotifierPixmaps StatusNotifierItemAdaptor::iconPixmap() const
{
    const QIcon& icon = m_icon.icon();
    // An icon may list no sizes of its own; it is then rendered at four usual ones rather than
    // sent without pictures.
    QList<QSize> sizes = icon.availableSizes();
    if (sizes.isEmpty())
        sizes = { QSize(16, 16), QSize(22, 22), QSize(32, 32), QSize(48, 48) };
    StatusNotifierPixmaps pixmaps;
    for (const QSize& size : sizes) {
        const QImage image = icon.pixmap(size).toImage().convertToFormat(QImage::Format_ARGB32);
        if (image.isNull())
            continue;
        StatusNotifierPixmap pixmap { image.width(), image.height(), {} };
        // Four bytes a pixel: a 22 by 22 picture takes 1936 bytes. Widening the first factor keeps
        // the product out of int arithmetic.
        pixmap.bytes.resize(qsizetype(image.width()) * image.height() * 4);
        auto* out = reinterpret_cast<quint32*>(pixmap.bytes.data());
        for (int y = 0; y < image.height(); ++y) {
            // Rows are fetched one at a time and packed without gaps. The swap makes the pixel
            // 0xAARRGGBB leave as the bytes AA RR GG BB on any processor.
            const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
            for (int x = 0; x < image.width(); ++x)
                *out++ = qToBigEndian(quint32(row[x]));
        }
        pixmaps.append(pixmap);
    }
    return pixmaps;
}

StatusNotifierToolTip StatusNotifierItemAdaptor::toolTip() const
{
    return { {}, {}, m_icon.toolTip(), {} };
}

QDBusObjectPath StatusNotifierItemAdaptor::menu() const
{
    // The menu is held by a guarded pointer, so a menu destroyed elsewhere also answers with the
    // path that stands for none.
    return QDBusObjectPath(m_icon.menu() ? kMenuPath : QStringLiteral("/NO_DBUSMENU"));
}

void StatusNotifierItemAdaptor::Activate(int, int)
{
    // On a later turn: what the click opens never holds the status area's call.
    QPointer<StatusNotifierIcon> icon(&m_icon);
    Platform::postTo(&m_icon, [icon] {
        if (icon)
            emit icon->clicked();
    });
}

// An empty slot still answers the call; without it the caller would get an unknown-method error.
void StatusNotifierItemAdaptor::SecondaryActivate(int, int) { }

void StatusNotifierItemAdaptor::ContextMenu(int x, int y)
{
    // Deferred as in Activate(); the guarded pointer covers an icon destroyed before the posted
    // call runs.
    QPointer<StatusNotifierIcon> icon(&m_icon);
    Platform::postTo(&m_icon, [icon, x, y] {
        if (icon)
            icon->popUpMenu(QPoint(x, y));
    });
}

void StatusNotifierItemAdaptor::Scroll(int, const QString&) { }

// --- the icon ---

StatusNotifierIcon::StatusNotifierIcon(QObject* parent)
    : PanelIcon(parent)
    , m_serviceName(QStringLiteral("org.kde.StatusNotifierItem-%1-1").arg(QCoreApplication::applicationPid()))
{
    registerTypes();
    DBusMenuExporter::registerTypes();
    // The adaptor is a child of m_itemObject and is deleted with it. It is made before the early
    // returns below, so the setters can emit its signals even without a bus.
    m_adaptor = new StatusNotifierItemAdaptor(&m_itemObject, *this);
    QDBusConnection bus = QDBusConnection::sessionBus();
    // m_exported stays false here, which later sends show() straight to the tray icon.
    if (!bus.isConnected())
        return;
    m_exported = bus.registerObject(kItemPath, &m_itemObject, QDBusConnection::ExportAdaptors);
    if (!m_exported) {
        qCWarning(lcPanelIcon) << "The panel icon's object could not be offered on the session bus";
        return;
    }
    // A status area that starts later (or starts again) learns of the icon then.
    m_watcher
        = new QDBusServiceWatcher(kWatcherService, bus, QDBusServiceWatcher::WatchForRegistration, this);
    connect(m_watcher, &QDBusServiceWatcher::serviceRegistered, this, [this] {
        if (m_visible)
            registerWithWatcher();
    });
}

StatusNotifierIcon::~StatusNotifierIcon()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (m_exported) {
        bus.unregisterObject(kItemPath);
        if (m_menuExporter)
            bus.unregisterObject(kMenuPath);
    }
    // A hidden icon has already given its name back in hide(). The answer is not awaited, as
    // nothing is left to receive it.
    if (m_visible && bus.isConnected())
        bus.asyncCall(busCall(QStringLiteral("ReleaseName"), { m_serviceName }));
}

void StatusNotifierIcon::setIcon(const QIcon& icon)
{
    m_icon = icon;
    if (m_xembed)
        m_xembed->setIcon(icon);
    // The signal carries no picture: the status area reads IconPixmap again, so m_icon has to be
    // set before it.
    emit m_adaptor->NewIcon();
}

void StatusNotifierIcon::setToolTip(const QString& text)
{
    m_toolTip = text;
    if (m_xembed)
        m_xembed->setToolTip(text);
    emit m_adaptor->NewToolTip();
}

void StatusNotifierIcon::setMenu(QMenu* menu)
{
    m_menu = menu;
    if (m_xembed)
        m_xembed->setContextMenu(menu);
    // The old exporter goes before a new one is attached to the same m_menuObject.
    delete m_menuExporter;
    m_menuExporter = menu ? new DBusMenuExporter(&m_menuObject, menu) : nullptr;
    if (m_menuExporter && m_exported) {
        QDBusConnection bus = QDBusConnection::sessionBus();
        // registerObject() refuses a path that is already taken, so the earlier registration is
        // removed first. On the first menu this does nothing.
        bus.unregisterObject(kMenuPath);
        if (!bus.registerObject(kMenuPath, &m_menuObject, QDBusConnection::ExportAdaptors))
            qCWarning(lcPanelIcon) << "The panel icon's menu could not be offered on the session bus";
    }
}

void StatusNotifierIcon::setVisible(bool visible)
{
    // A repeated call must not reach show(): it would advance m_showing and discard an answer
    // still on its way.
    if (visible == m_visible)
        return;
    if (visible)
        show();
    else
        hide();
}

void StatusNotifierIcon::show()
{
    m_visible = true;
    // Showing, hiding and showing again counts 1, 2, 3, so a late answer to showing 1 finds 3 and
    // is dropped.
    const quint64 showing = ++m_showing;
    if (!m_exported) {
        useXEmbedTray();
        return;
    }
    // The item's own name, which the status area follows: the icon goes when the name goes.
    QPointer<StatusNotifierIcon> self(this);
    // The flag 4 means "do not queue": a name held by another connection is refused at once with
    // result 3, which leads to the tray icon below.
    ask(this, busCall(QStringLiteral("RequestName"), { m_serviceName, 4u }),
        [self, showing](const QDBusMessage& reply) {
            if (!self || self->m_showing != showing)
                return;
            // 1: the name is ours now; 4: it was already.
            const uint result = reply.arguments().value(0).toUInt();
            if (reply.type() != QDBusMessage::ReplyMessage || (result != 1 && result != 4)) {
                qCWarning(lcPanelIcon).noquote()
                    << QStringLiteral("The panel icon could not take its name on the session bus: %1")
                           .arg(reply.errorMessage());
                self->useXEmbedTray();
                return;
            }
            self->registerWithWatcher();
        });
}

void StatusNotifierIcon::hide()
{
    m_visible = false;
    // Retires answers still pending, so none of them can register the item or bring up the tray
    // icon after hiding.
    ++m_showing;
    if (m_xembed)
        m_xembed->hide();
    if (m_exported)
        QDBusConnection::sessionBus().asyncCall(busCall(QStringLiteral("ReleaseName"), { m_serviceName }));
}

void StatusNotifierIcon::registerWithWatcher()
{
    QDBusMessage call
        = QDBusMessage::createMethodCall(kWatcherService, QStringLiteral("/StatusNotifierWatcher"),
            kWatcherService, QStringLiteral("RegisterStatusNotifierItem"));
    // Only the bus name is passed, so the item has to sit at the standard path in kItemPath.
    call.setArguments({ m_serviceName });
    QPointer<StatusNotifierIcon> self(this);
    // Read but not advanced: a watcher that starts again registers the icon within the same
    // showing.
    const quint64 showing = m_showing;
    ask(this, call, [self, showing](const QDBusMessage& reply) {
        if (!self || self->m_showing != showing)
            return;
        if (reply.type() == QDBusMessage::ReplyMessage) {
            // A status area shows the item: an XEmbed icon would show it twice.
            self->m_xembed.reset();
            return;
        }
        // No status area on the bus: an XEmbed tray may still show the icon. A status area that
        // is there but slow to answer is left to answer (its name's arrival registers again).
        if (reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown"))
            self->useXEmbedTray();
        else
            qCInfo(lcPanelIcon).noquote()
                << "The status area did not take the panel icon:" << reply.errorMessage();
    });
}

void StatusNotifierIcon::useXEmbedTray()
{
    if (!m_visible)
        return;
    // Made on first need and then kept through hide(), until a status area accepts the item. The
    // setters keep an existing one up to date, so it is filled only here.
    if (!m_xembed) {
        m_xembed = std::make_unique<QSystemTrayIcon>();
        m_xembed->setIcon(m_icon);
        m_xembed->setToolTip(m_toolTip);
        m_xembed->setContextMenu(m_menu);
        connect(m_xembed.get(), &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                // Only a plain click counts; the tray icon opens the context menu by itself.
                if (reason == QSystemTrayIcon::Trigger)
                    emit clicked();
            });
    }
    m_xembed->show();
}

QMenu* StatusNotifierIcon::menu() const
{
    return m_menu;
}

void StatusNotifierIcon::popUpMenu(QPoint where)
{
    // popup() returns at once instead of waiting for a choice, so the posted call does not hold up
    // the event loop.
    if (m_menu)
        m_menu->popup(where);
}

void StatusNotifierIcon::showMessage(const QString& title, const QString& text)
{
    if (!m_visible)
        return;
    // While the tray icon exists the notice goes through it; otherwise the desktop's notification
    // service is asked directly.
    if (m_xembed) {
        m_xembed->showMessage(title, text, QSystemTrayIcon::Warning);
        return;
    }
    QDBusMessage notify = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.Notifications"),
        QStringLiteral("/org/freedesktop/Notifications"), QStringLiteral("org.freedesktop.Notifications"),
        QStringLiteral("Notify"));
    // The arguments follow the order of Notify: 0 replaces no earlier notice, the empty string
    // names no icon, and -1 leaves the display time to the desktop.
    notify.setArguments({ QGuiApplication::applicationDisplayName(), 0u, QString(), title, text,
        QStringList(), QVariantMap(), -1 });
    // A failed notice is only logged; the caller is not told.
    ask(this, notify, [](const QDBusMessage& reply) {
        if (reply.type() != QDBusMessage::ReplyMessage)
            qCInfo(lcPanelIcon).noquote() << "The desktop did not show a notice:" << reply.errorMessage();
    });
}

} // namespace Platform
