#pragma once

#include <QObject>

class QIcon;
class QMenu;

namespace Platform {

// The program's icon in the desktop's status area, and the menu the status area shows for it.
// Main thread. Never waits for the status area: what the icon is told is handed over as the
// status area asks for it.
class PanelIcon : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual void setIcon(const QIcon& icon) = 0;
    virtual void setToolTip(const QString& text) = 0;
    // The caller keeps the menu, and it outlives the icon.
    virtual void setMenu(QMenu* menu) = 0;
    virtual void setVisible(bool visible) = 0;
    virtual bool isVisible() const = 0;
    // A short notice from the icon, where the desktop shows notices.
    virtual void showMessage(const QString& title, const QString& text) = 0;

signals:
    // The icon itself was clicked, not an item of its menu.
    void clicked();
};

} // namespace Platform
