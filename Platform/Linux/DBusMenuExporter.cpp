/*
 * Turns a live QMenu tree into numbered items for the bus, and clicks reported by number back into
 * triggered actions. GetLayout() walks the menus through nodeOf(), which has idOf() number each
 * action it lists; the other calls look actions up by that number, so an item is unknown to them
 * until a layout has listed it. In the other direction, the event filter set by watch() notices
 * changed items and layoutChanged() announces a new revision. The stream operators fix the wire
 * format, and registerTypes() makes it known to Qt before anything is exchanged.
 */
#include "Platform/Linux/DBusMenuExporter.h"

#include "Platform/MainThread.h"

#include <QAction>
#include <QActionEvent>
#include <QActionGroup>
#include <QDBusMetaType>
#include <QGuiApplication>
#include <QMenu>

namespace Platform {

QDBusArgument& operator<<(QDBusArgument& argument, const DBusMenuNode& node)
{
    argument.beginStructure();
    argument << node.id << node.properties;
    argument.beginArray(qMetaTypeId<QDBusVariant>());
    // Each child travels inside a variant because a D-Bus signature cannot refer to itself: the
    // node type could not name its own children otherwise.
    for (const DBusMenuNode& child : node.children)
        argument << QDBusVariant(QVariant::fromValue(child));
    argument.endArray();
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, DBusMenuNode& node)
{
    argument.beginStructure();
    argument >> node.id >> node.properties;
    argument.beginArray();
    // Cleared first, so that a node read into a second time does not keep its former children.
    node.children.clear();
    while (!argument.atEnd()) {
        QDBusVariant child;
        argument >> child;
        DBusMenuNode childNode;
        // A structure inside a variant arrives undecoded, as a QDBusArgument; this same operator
        // reads it, one level deeper for each level of the menu.
        child.variant().value<QDBusArgument>() >> childNode;
        node.children.append(childNode);
    }
    argument.endArray();
    argument.endStructure();
    return argument;
}

// Fields are written in the order of the signature, and the operator below reads them in that
// order; both have to change together. The same holds for the pairs that follow.
QDBusArgument& operator<<(QDBusArgument& argument, const DBusMenuItem& item)
{
    argument.beginStructure();
    argument << item.id << item.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, DBusMenuItem& item)
{
    argument.beginStructure();
    argument >> item.id >> item.properties;
    argument.endStructure();
    return argument;
}

QDBusArgument& operator<<(QDBusArgument& argument, const DBusMenuRemoved& removed)
{
    argument.beginStructure();
    argument << removed.id << removed.names;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, DBusMenuRemoved& removed)
{
    argument.beginStructure();
    argument >> removed.id >> removed.names;
    argument.endStructure();
    return argument;
}

QDBusArgument& operator<<(QDBusArgument& argument, const DBusMenuEvent& event)
{
    argument.beginStructure();
    argument << event.id << event.eventId << event.data << event.timestamp;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, DBusMenuEvent& event)
{
    argument.beginStructure();
    argument >> event.id >> event.eventId >> event.data >> event.timestamp;
    argument.endStructure();
    return argument;
}

namespace {

// A menu's "&File" is the bus's "_File"; a plain underscore is doubled.
QString busLabel(const QString& text)
{
    // "&Save_as && quit" becomes "_Save__as & quit": the single ampersand marks the shortcut, the
    // underscore is doubled and the double ampersand is one literal character.
    QString label;
    label.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'&') {
            // The length is tested before looking ahead, so an ampersand at the very end is not
            // read past; it becomes an underscore.
            if (i + 1 < text.size() && text.at(i + 1) == u'&') {
                label.append(u'&');
                ++i;
            } else {
                label.append(u'_');
            }
        } else if (c == u'_') {
            label.append(QStringLiteral("__"));
        } else {
            label.append(c);
        }
    }
    return label;
}

QVariantMap only(const QVariantMap& properties, const QStringList& names)
{
    // No names means that everything is wanted. A name the item does not have is left out of the
    // result instead of being sent with an empty value.
    if (names.isEmpty())
        return properties;
    QVariantMap chosen;
    for (const QString& name : names) {
        if (properties.contains(name))
            chosen.insert(name, properties.value(name));
    }
    return chosen;
}

} // namespace

DBusMenuExporter::DBusMenuExporter(QObject* object, QMenu* menu)
    : QDBusAbstractAdaptor(object)
    , m_menu(menu)
{
    registerTypes();
    setAutoRelaySignals(false);
    if (menu)
        watch(menu);
}

void DBusMenuExporter::registerTypes()
{
    // The static's initialiser runs once per process, however many exporters are made.
    static const bool registered = [] {
        qDBusRegisterMetaType<DBusMenuNode>();
        qDBusRegisterMetaType<DBusMenuItem>();
        qDBusRegisterMetaType<DBusMenuItemList>();
        qDBusRegisterMetaType<DBusMenuRemoved>();
        qDBusRegisterMetaType<DBusMenuRemovedList>();
        qDBusRegisterMetaType<DBusMenuEvent>();
        qDBusRegisterMetaType<DBusMenuEventList>();
        return true;
    }();
    (void)registered;
}

QString DBusMenuExporter::textDirection() const
{
    return QGuiApplication::layoutDirection() == Qt::RightToLeft ? QStringLiteral("rtl")
                                                                 : QStringLiteral("ltr");
}

void DBusMenuExporter::watch(QMenu* menu)
{
    // Items added, changed or removed, in this menu and the menus under it.
    menu->installEventFilter(this);
    // Covers the submenus that exist now; one that comes with an action added later is picked up
    // in eventFilter(). Qt keeps a filter installed twice only once, so watching a menu again does
    // not double its events.
    for (QAction* action : menu->actions()) {
        if (QMenu* sub = action->menu())
            watch(sub);
    }
}

bool DBusMenuExporter::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::ActionAdded:
        if (QMenu* sub = static_cast<QActionEvent*>(event)->action()->menu())
            watch(sub);
        layoutChanged();
        break;
    case QEvent::ActionChanged:
    case QEvent::ActionRemoved:
        layoutChanged();
        break;
    default:
        break;
    }
    // The filter only looks on: the base class lets the event through, so the menu still handles
    // it.
    return QDBusAbstractAdaptor::eventFilter(watched, event);
}

void DBusMenuExporter::layoutChanged()
{
    // While an announcement is waiting, further changes join it: ten items added in one turn give
    // one LayoutUpdated.
    if (m_announcing)
        return;
    m_announcing = true;
    QPointer<DBusMenuExporter> self(this);
    Platform::postTo(this, [self] {
        if (!self)
            return;
        // Cleared before the signal goes out, so a change made from then on gets an announcement
        // of its own.
        self->m_announcing = false;
        ++self->m_revision;
        // Parent 0 is the root, which declares the whole tree changed. The revision starts at 1,
        // so the first announcement carries 2.
        emit self->LayoutUpdated(self->m_revision, 0);
    });
}

int DBusMenuExporter::idOf(QAction* action)
{
    // An action keeps its number for as long as it lives. Numbers start at 1, as 0 is the root,
    // and a freed one is not handed out again because m_nextId only grows.
    if (const auto known = m_ids.constFind(action); known != m_ids.cend())
        return *known;
    const int id = m_nextId++;
    m_ids.insert(action, id);
    m_actions.insert(id, action);
    // The pointer serves only as a key here. Were the entry to stay, a new action allocated at the
    // same address would inherit the old number.
    connect(action, &QObject::destroyed, this, [this, action, id] {
        m_ids.remove(action);
        m_actions.remove(id);
    });
    return id;
}

QMenu* DBusMenuExporter::menuOf(int id) const
{
    // Null comes back for an unknown number, for an item without a submenu, and for the root once
    // its menu is deleted.
    if (id == 0)
        return m_menu;
    const QPointer<QAction> action = m_actions.value(id);
    return action ? action->menu() : nullptr;
}

QVariantMap DBusMenuExporter::propertiesOf(QAction* action) const
{
    QVariantMap properties;
    properties.insert(QStringLiteral("enabled"), action->isEnabled());
    properties.insert(QStringLiteral("visible"), action->isVisible());
    // A separator is described by its type alone, without label or toggle state.
    if (action->isSeparator()) {
        properties.insert(QStringLiteral("type"), QStringLiteral("separator"));
        return properties;
    }
    properties.insert(QStringLiteral("label"), busLabel(action->text()));
    if (action->menu())
        properties.insert(QStringLiteral("children-display"), QStringLiteral("submenu"));
    if (action->isCheckable()) {
        // Items of an exclusive group are drawn as radio buttons, as choosing one unchecks the
        // others.
        const bool radio = action->actionGroup() && action->actionGroup()->isExclusive();
        properties.insert(
            QStringLiteral("toggle-type"), radio ? QStringLiteral("radio") : QStringLiteral("checkmark"));
        properties.insert(QStringLiteral("toggle-state"), action->isChecked() ? 1 : 0);
    }
    return properties;
}

DBusMenuNode DBusMenuExporter::nodeOf(int id, QMenu* menu, int depth, const QStringList& names)
{
    DBusMenuNode node;
    node.id = id;
    if (id != 0) {
        if (const QPointer<QAction> action = m_actions.value(id))
            node.properties = only(propertiesOf(action), names);
    }
    if (!menu)
        return node;
    // Added after the filtering, so a menu is marked as one whatever names were asked for, and
    // also where the depth ends before its children.
    node.properties.insert(QStringLiteral("children-display"), QStringLiteral("submenu"));
    if (depth == 0)
        return node;
    for (QAction* action : menu->actions()) {
        const int childId = idOf(action);
        // Depth counts the levels of children still wanted: 1 lists the direct children, each
        // called with 0 and so without its own. A negative depth stays at -1 and reaches the whole
        // tree.
        node.children.append(nodeOf(childId, action->menu(), depth < 0 ? -1 : depth - 1, names));
    }
    return node;
}

uint DBusMenuExporter::GetLayout(
    int parentId, int recursionDepth, const QStringList& propertyNames, DBusMenuNode& layout)
{
    layout = nodeOf(parentId, menuOf(parentId), recursionDepth, propertyNames);
    // A change still waiting to be announced may already show in this layout under the old
    // revision; the announcement that follows then carries the next one.
    return m_revision;
}

DBusMenuItemList DBusMenuExporter::GetGroupProperties(const QList<int>& ids, const QStringList& propertyNames)
{
    DBusMenuItemList items;
    // Unknown numbers are skipped, so the answer can be shorter than the question. The root has no
    // action behind it and gets its one property here.
    for (const int id : ids) {
        if (id == 0) {
            items.append({ 0,
                only({ { QStringLiteral("children-display"), QStringLiteral("submenu") } }, propertyNames) });
        } else if (const QPointer<QAction> action = m_actions.value(id)) {
            items.append({ id, only(propertiesOf(action), propertyNames) });
        }
    }
    return items;
}

QDBusVariant DBusMenuExporter::GetProperty(int id, const QString& name)
{
    const QPointer<QAction> action = m_actions.value(id);
    return QDBusVariant(action ? propertiesOf(action).value(name) : QVariant());
}

void DBusMenuExporter::Event(int id, const QString& eventId, const QDBusVariant&, uint)
{
    if (eventId != QLatin1String("clicked"))
        return;
    // Triggered on a later turn: what the item opens (a window, a question) never holds the
    // status area's call.
    const QPointer<QAction> action = m_actions.value(id);
    // A click on an item that opens a submenu triggers nothing.
    if (!action || action->menu())
        return;
    // Checked again when the turn comes: by then the action may have been deleted, disabled or
    // hidden, while the status area still showed it as it was.
    Platform::postTo(this, [action] {
        if (action && action->isEnabled() && action->isVisible())
            action->trigger();
    });
}

QList<int> DBusMenuExporter::EventGroup(const DBusMenuEventList& events)
{
    QList<int> unknown;
    for (const DBusMenuEvent& event : events) {
        // The root counts as known although it has no action. With events for 3 and 99, where only
        // 3 is known, 3 is handled and the answer is 99 alone.
        if (event.id != 0 && !m_actions.value(event.id))
            unknown.append(event.id);
        else
            Event(event.id, event.eventId, event.data, event.timestamp);
    }
    return unknown;
}

bool DBusMenuExporter::AboutToShow(int id)
{
    // As a menu about to open, the program brings its items up to date; the change is announced.
    if (QMenu* menu = menuOf(id))
        emit menu->aboutToShow();
    // False says that no new layout has to be read before showing; what the program changes is
    // announced through LayoutUpdated instead.
    return false;
}

QList<int> DBusMenuExporter::AboutToShowGroup(const QList<int>& ids, QList<int>& idErrors)
{
    for (const int id : ids) {
        // An item without a submenu is reported as an error just like an unknown number. The
        // returned list stays empty for the same reason that AboutToShow() answers false.
        if (menuOf(id))
            AboutToShow(id);
        else
            idErrors.append(id);
    }
    return {};
}

} // namespace Platform
