/*
 * Stores the icon, tooltip, menu and visibility it is given in public fields, and collects
 * messages in order, so a test can inspect them without a real panel.
 */
#pragma once

#include "Platform/PanelIcon.h"

#include <QIcon>
#include <QString>
#include <QStringList>

class QMenu;

namespace Platform {

// Keeps what it is told; a test clicks it with `clicked()`.
class FakePanelIcon final : public PanelIcon {
public:
    void setIcon(const QIcon& value) override { icon = value; }
    void setToolTip(const QString& text) override { toolTip = text; }
    // Only the pointer is kept and nothing here deletes it, so the menu's lifetime stays with the
    // caller.
    void setMenu(QMenu* value) override { menu = value; }
    void setVisible(bool value) override { visible = value; }
    bool isVisible() const override { return visible; }
    void showMessage(const QString& title, const QString& text) override
    {
        messages.append(title + QStringLiteral(": ") + text);
    }

    QIcon icon;
    QString toolTip;
    QMenu* menu = nullptr;
    bool visible = false;
    QStringList messages;
};

} // namespace Platform
