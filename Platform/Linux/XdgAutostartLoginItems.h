#pragma once

#include "Platform/LoginItems.h"

namespace Platform {

// Open at login the freedesktop way: a file <autostart folder>/<program id>.desktop, which the
// session starts at login. The item is enabled while the file exists and neither hides itself
// (Hidden=true) nor is switched off (X-GNOME-Autostart-enabled=false).
class XdgAutostartLoginItems final : public LoginItems {
public:
    // `executable` is the absolute path of the program to start; `folder` defaults to
    // $XDG_CONFIG_HOME/autostart.
    XdgAutostartLoginItems(
        QString programId, QString displayName, QString executable, QString folder = QString());

    static QString defaultFolder();
    QString filePath() const;

    Status status() override;
    std::optional<QString> registerItem() override;
    std::optional<QString> unregisterItem() override;

    // The Exec value that starts `path` with no arguments, quoted for the desktop-entry rules,
    // or nothing for a path that cannot be written there safely (relative, or with control
    // characters that would end the line).
    static std::optional<QString> execValue(const QString& path);

private:
    QString m_programId;
    QString m_displayName;
    QString m_executable;
    QString m_folder;
};

} // namespace Platform
