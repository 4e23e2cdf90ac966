#pragma once

#include <QDBusAbstractAdaptor>
#include <QDBusArgument>
#include <QDBusVariant>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QVariantMap>

class QAction;
class QMenu;

namespace Platform {

// One item of a menu as the bus carries it, with its children: (ia{sv}av).
struct DBusMenuNode {
    int id = 0;
    QVariantMap properties;
    QList<DBusMenuNode> children;
};
// An item's properties: (ia{sv}).
struct DBusMenuItem {
    int id = 0;
    QVariantMap properties;
};
using DBusMenuItemList = QList<DBusMenuItem>;
// Properties an item no longer has: (ias).
struct DBusMenuRemoved {
    int id = 0;
    QStringList names;
};
using DBusMenuRemovedList = QList<DBusMenuRemoved>;
// One event of a group: (isvu).
struct DBusMenuEvent {
    int id = 0;
    QString eventId;
    QDBusVariant data;
    uint timestamp = 0;
};
using DBusMenuEventList = QList<DBusMenuEvent>;

QDBusArgument& operator<<(QDBusArgument& argument, const DBusMenuNode& node);
const QDBusArgument& operator>>(const QDBusArgument& argument, DBusMenuNode& node);
QDBusArgument& operator<<(QDBusArgument& argument, const DBusMenuItem& item);
const QDBusArgument& operator>>(const QDBusArgument& argument, DBusMenuItem& item);
QDBusArgument& operator<<(QDBusArgument& argument, const DBusMenuRemoved& removed);
const QDBusArgument& operator>>(const QDBusArgument& argument, DBusMenuRemoved& removed);
QDBusArgument& operator<<(QDBusArgument& argument, const DBusMenuEvent& event);
const QDBusArgument& operator>>(const QDBusArgument& argument, DBusMenuEvent& event);

} // namespace Platform

Q_DECLARE_METATYPE(Platform::DBusMenuNode)
Q_DECLARE_METATYPE(Platform::DBusMenuItem)
Q_DECLARE_METATYPE(Platform::DBusMenuRemoved)
Q_DECLARE_METATYPE(Platform::DBusMenuEvent)

namespace Platform {

// Offers a QMenu on the session bus as "com.canonical.dbusmenu", the way status areas show a
// panel icon's menu: the status area reads the items and draws the menu itself, and tells which
// item was clicked. A change of the menu's items is announced once per turn of the event loop.
// Items are triggered on a later turn, after the status area has its answer. Main thread.
class DBusMenuExporter : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.canonical.dbusmenu")
    Q_PROPERTY(uint Version READ version)
    Q_PROPERTY(QString TextDirection READ textDirection)
    Q_PROPERTY(QString Status READ status)
    Q_PROPERTY(QStringList IconThemePath READ iconThemePath)

public:
    // `object` is what the connection exports; the exporter is its child.
    DBusMenuExporter(QObject* object, QMenu* menu);

    static void registerTypes();

    uint version() const { return 3; }
    QString textDirection() const;
    QString status() const { return QStringLiteral("normal"); }
    QStringList iconThemePath() const { return {}; }

public slots:
    uint GetLayout(
        int parentId, int recursionDepth, const QStringList& propertyNames, Platform::DBusMenuNode& layout);
    Platform::DBusMenuItemList GetGroupProperties(const QList<int>& ids, const QStringList& propertyNames);
    QDBusVariant GetProperty(int id, const QString& name);
    void Event(int id, const QString& eventId, const QDBusVariant& data, uint timestamp);
    QList<int> EventGroup(const Platform::DBusMenuEventList& events);
    bool AboutToShow(int id);
    QList<int> AboutToShowGroup(const QList<int>& ids, QList<int>& idErrors);

signals:
    void ItemsPropertiesUpdated(
        const Platform::DBusMenuItemList& updatedProps, const Platform::DBusMenuRemovedList& removedProps);
    void LayoutUpdated(uint revision, int parent);
    void ItemActivationRequested(int id, uint timestamp);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QMenu* menuOf(int id) const;
    int idOf(QAction* action);
    QVariantMap propertiesOf(QAction* action) const;
    DBusMenuNode nodeOf(int id, QMenu* menu, int depth, const QStringList& names);
    void watch(QMenu* menu);
    void layoutChanged();

    QPointer<QMenu> m_menu;
    QHash<QAction*, int> m_ids;
    QHash<int, QPointer<QAction>> m_actions;
    int m_nextId = 1;
    uint m_revision = 1;
    bool m_announcing = false;
};

} // namespace Platform
