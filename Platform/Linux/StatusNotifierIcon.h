#pragma once

#include "Platform/PanelIcon.h"

#include <QDBusAbstractAdaptor>
#include <QDBusArgument>
#include <QDBusObjectPath>
#include <QIcon>
#include <QList>
#include <QPointer>
#include <QString>
#include <memory>

class QDBusServiceWatcher;
class QMenu;
class QSystemTrayIcon;

namespace Platform {

// One picture of an icon as the bus carries it: width, height and ARGB32 pixels in network byte
// order, (iiay).
struct StatusNotifierPixmap {
    int width = 0;
    int height = 0;
    QByteArray bytes;
};
using StatusNotifierPixmaps = QList<StatusNotifierPixmap>;
// (sa(iiay)ss): icon name, pictures, title, text.
struct StatusNotifierToolTip {
    QString iconName;
    StatusNotifierPixmaps pixmaps;
    QString title;
    QString text;
};

QDBusArgument& operator<<(QDBusArgument& argument, const StatusNotifierPixmap& pixmap);
const QDBusArgument& operator>>(const QDBusArgument& argument, StatusNotifierPixmap& pixmap);
QDBusArgument& operator<<(QDBusArgument& argument, const StatusNotifierToolTip& toolTip);
const QDBusArgument& operator>>(const QDBusArgument& argument, StatusNotifierToolTip& toolTip);

} // namespace Platform

Q_DECLARE_METATYPE(Platform::StatusNotifierPixmap)
Q_DECLARE_METATYPE(Platform::StatusNotifierToolTip)

namespace Platform {

class DBusMenuExporter;
class StatusNotifierIcon;

// The icon's "org.kde.StatusNotifierItem" interface, as the status area reads it.
class StatusNotifierItemAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierItem")
    Q_PROPERTY(QString Category READ category)
    Q_PROPERTY(QString Id READ id)
    Q_PROPERTY(QString Title READ title)
    Q_PROPERTY(QString Status READ status)
    Q_PROPERTY(int WindowId READ windowId)
    Q_PROPERTY(QString IconName READ iconName)
    Q_PROPERTY(Platform::StatusNotifierPixmaps IconPixmap READ iconPixmap)
    Q_PROPERTY(QString OverlayIconName READ iconName)
    Q_PROPERTY(Platform::StatusNotifierPixmaps OverlayIconPixmap READ noPixmaps)
    Q_PROPERTY(QString AttentionIconName READ iconName)
    Q_PROPERTY(Platform::StatusNotifierPixmaps AttentionIconPixmap READ noPixmaps)
    Q_PROPERTY(QString AttentionMovieName READ iconName)
    Q_PROPERTY(Platform::StatusNotifierToolTip ToolTip READ toolTip)
    Q_PROPERTY(bool ItemIsMenu READ itemIsMenu)
    Q_PROPERTY(QDBusObjectPath Menu READ menu)
    Q_PROPERTY(QString IconThemePath READ iconName)

public:
    StatusNotifierItemAdaptor(QObject* object, StatusNotifierIcon& icon);

    QString category() const { return QStringLiteral("ApplicationStatus"); }
    QString id() const;
    QString title() const;
    QString status() const { return QStringLiteral("Active"); }
    int windowId() const { return 0; }
    QString iconName() const { return {}; }
    StatusNotifierPixmaps iconPixmap() const;
    StatusNotifierPixmaps noPixmaps() const { return {}; }
    StatusNotifierToolTip toolTip() const;
    bool itemIsMenu() const { return false; }
    QDBusObjectPath menu() const;

public slots:
    void Activate(int x, int y);
    void SecondaryActivate(int x, int y);
    void ContextMenu(int x, int y);
    void Scroll(int delta, const QString& orientation);

signals:
    void NewTitle();
    void NewIcon();
    void NewAttentionIcon();
    void NewOverlayIcon();
    void NewToolTip();
    void NewStatus(const QString& status);

private:
    StatusNotifierIcon& m_icon;
};

// The panel icon as a StatusNotifier item on the session bus, with its menu offered as a
// dbusmenu: registered with the status area's watcher ("org.kde.StatusNotifierWatcher") without
// waiting for it, and again whenever a watcher starts. Where no watcher answers, the icon goes to
// an XEmbed system tray through Qt's own panel icon, which then finds no watcher at once.
class StatusNotifierIcon final : public PanelIcon {
    Q_OBJECT
public:
    explicit StatusNotifierIcon(QObject* parent = nullptr);
    ~StatusNotifierIcon() override;

    void setIcon(const QIcon& icon) override;
    void setToolTip(const QString& text) override;
    void setMenu(QMenu* menu) override;
    void setVisible(bool visible) override;
    bool isVisible() const override { return m_visible; }
    void showMessage(const QString& title, const QString& text) override;

    const QIcon& icon() const { return m_icon; }
    const QString& toolTip() const { return m_toolTip; }
    QMenu* menu() const;
    void popUpMenu(QPoint where);

private:
    void show();
    void hide();
    void registerWithWatcher();
    void useXEmbedTray();

    QObject m_itemObject;
    QObject m_menuObject;
    StatusNotifierItemAdaptor* m_adaptor = nullptr;
    DBusMenuExporter* m_menuExporter = nullptr;
    QDBusServiceWatcher* m_watcher = nullptr;
    QString m_serviceName;
    QIcon m_icon;
    QString m_toolTip;
    QPointer<QMenu> m_menu;
    bool m_visible = false;
    bool m_exported = false;
    // Each showing's number: answers for an earlier one are dropped.
    quint64 m_showing = 0;
    std::unique_ptr<QSystemTrayIcon> m_xembed;
};

} // namespace Platform
