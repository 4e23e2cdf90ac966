#pragma once

#include "Platform/ProgramDirectory.h"

namespace Platform {

// Programs from their desktop entries ("<identifier>.desktop" in the XDG applications folders,
// user's first) and file icons from the icon theme by the MIME type the file's name suggests.
class XdgProgramDirectory final : public ProgramDirectory {
public:
    std::optional<QString> programName(const QString& identifier) override;
    QImage fileIcon(const QString& path, bool isDirectory, int size) override;

    // The name an entry's text gives for the locale, or nothing; exposed for tests.
    static std::optional<QString> nameFromEntry(const QByteArray& entry, const QString& localeName);
    // The icon theme a GTK "settings.ini" names, or empty; exposed for tests.
    static QString iconThemeFromSettings(const QByteArray& settings);

private:
    void useDesktopIconTheme();

    bool m_themeChosen = false;
};

} // namespace Platform
