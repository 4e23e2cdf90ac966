/*
 * Finds a program's display name in its desktop entry and a file's picture in the icon theme. A
 * name lookup checks the identifier, locates and reads the entry, then parses its text for the
 * current locale. An icon lookup first settles the theme, once per object, then goes from MIME
 * type to icon name to image. Both text parsers work on bytes already read and keep no state.
 * Failures come back as nothing or a null image, with no reason given.
 */
#include "Platform/Linux/XdgProgramDirectory.h"

#include <QFile>
#include <QGuiApplication>
#include <QIcon>
#include <QLocale>
#include <QMimeDatabase>
#include <QStandardPaths>

namespace Platform {

namespace {

// The identifier comes from whatever program owned the clipboard, so it must stay a plain file
// name: no folder separators and no way out of the applications folders.
bool isPlainIdentifier(const QString& identifier)
{
    // Refusing a leading dot stops ".."; dots further in are fine, so "org.kde.kate" passes while
    // "../x" fails.
    return !identifier.isEmpty() && identifier.size() <= 255 && !identifier.contains(QLatin1Char('/'))
        && !identifier.contains(QChar(0)) && !identifier.startsWith(QLatin1Char('.'));
}

// Undoes the backslash escapes of an entry's value in one pass, so an escaped backslash followed
// by "n" stays a backslash and an "n" rather than becoming a line break.
QString unescape(const QString& value)
{
    QString result;
    result.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        // A lone backslash at the very end has nothing to escape and is kept as it is.
        if (c != QLatin1Char('\\') || i + 1 == value.size()) {
            result.append(c);
            continue;
        }
        const QChar next = value.at(++i);
        switch (next.unicode()) {
        case 's':
            result.append(QLatin1Char(' '));
            break;
        case 'n':
            result.append(QLatin1Char('\n'));
            break;
        case 't':
            result.append(QLatin1Char('\t'));
            break;
        case 'r':
            result.append(QLatin1Char('\r'));
            break;
        default:
            result.append(next);
            break;
        }
    }
    return result;
}

} // namespace

std::optional<QString> XdgProgramDirectory::nameFromEntry(const QByteArray& entry, const QString& localeName)
{
    // For "de_DE.UTF-8" the language is "de" and the full form "de_DE", so "Name[de_DE]" and
    // "Name[de]" can both match.
    const QString language = localeName.section(QLatin1Char('_'), 0, 0);
    const QString full = localeName.section(QLatin1Char('.'), 0, 0).section(QLatin1Char('@'), 0, 0);
    bool inMainGroup = false;
    QString plain;
    QString byLanguage;
    QString byFull;
    for (const QByteArray& rawLine : entry.split('\n')) {
        const QString line = QString::fromUtf8(rawLine).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('['))) {
            // Other groups, such as the entry's actions, have Name keys of their own, which must
            // not replace the program's.
            inMainGroup = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        if (!inMainGroup)
            continue;
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        // Skips lines without "=" (-1) and lines with nothing before it (0).
        if (equals <= 0)
            continue;
        const QString key = line.left(equals).trimmed();
        // Trimming comes before unescaping, so a space written as "\s" at either end survives.
        const QString value = unescape(line.mid(equals + 1).trimmed());
        // A hidden entry is one the user deleted; the program counts as not installed.
        if (key == QLatin1String("Hidden") && value == QLatin1String("true"))
            return std::nullopt;
        if (key == QLatin1String("Name"))
            plain = value;
        else if (key == QStringLiteral("Name[%1]").arg(full))
            byFull = value;
        else if (key == QStringLiteral("Name[%1]").arg(language))
            byLanguage = value;
    }
    // The most specific name wins wherever it stands in the file, and an empty one falls through
    // to the next.
    for (const QString& candidate : { byFull, byLanguage, plain }) {
        if (!candidate.isEmpty())
            return candidate;
    }
    return std::nullopt;
}

std::optional<QString> XdgProgramDirectory::programName(const QString& identifier)
{
    if (!isPlainIdentifier(identifier))
        return std::nullopt;
    // Only the first match is read, so a hidden entry in the user's folder also masks a
    // system-wide one of the same name.
    const QString path = QStandardPaths::locate(
        QStandardPaths::ApplicationsLocation, identifier + QStringLiteral(".desktop"));
    if (path.isEmpty())
        return std::nullopt;
    QFile file(path);
    // Desktop entries are a few kilobytes; a huge file is not one.
    if (file.size() > 1024 * 1024 || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return nameFromEntry(file.readAll(), QLocale().name());
}

QString XdgProgramDirectory::iconThemeFromSettings(const QByteArray& settings)
{
    bool inSettings = false;
    for (const QByteArray& rawLine : settings.split('\n')) {
        const QString line = QString::fromUtf8(rawLine).trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            inSettings = line == QLatin1String("[Settings]");
            continue;
        }
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (!inSettings || equals <= 0 || line.left(equals).trimmed() != QLatin1String("gtk-icon-theme-name"))
            continue;
        QString value = line.mid(equals + 1).trimmed();
        // The length check keeps a single quote character from counting as both the opening and
        // the closing one.
        if (value.size() >= 2 && value.startsWith(QLatin1Char('"')) && value.endsWith(QLatin1Char('"')))
            value = value.mid(1, value.size() - 2);
        // A theme is a folder's name.
        if (!value.isEmpty() && !value.contains(QLatin1Char('/')) && !value.startsWith(QLatin1Char('.')))
            return value;
    }
    return {};
}

void XdgProgramDirectory::useDesktopIconTheme()
{
    if (m_themeChosen)
        return;
    // Set before the work, so the choice is made once even when no settings are found.
    m_themeChosen = true;
    // Qt knows the desktop's icon theme only inside the desktops it has a theme plugin for;
    // elsewhere it looks only in "hicolor", which has no icons for file types. The theme the
    // desktop's settings name then, else the system's "default" theme (which names the
    // distribution's own).
    const QString current = QIcon::themeName();
    if (!current.isEmpty() && current != QLatin1String("hicolor"))
        return;
    QString theme;
    const QString settings = QStandardPaths::locate(
        QStandardPaths::GenericConfigLocation, QStringLiteral("gtk-3.0/settings.ini"));
    QFile file(settings);
    // Without readable settings below 64 KiB the theme stays empty and becomes "default".
    if (!settings.isEmpty() && file.size() < 64 * 1024 && file.open(QIODevice::ReadOnly))
        theme = iconThemeFromSettings(file.readAll());
    if (theme.isEmpty())
        theme = QStringLiteral("default");
    QIcon::setThemeName(theme);
}

QImage XdgProgramDirectory::fileIcon(const QString& path, bool isDirectory, int size)
{
    // Pixmaps need a GUI application; leaving here also keeps the one-time theme choice for later.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return {};
    useDesktopIconTheme();
    const QMimeDatabase mimes;
    // Matching by extension never opens the file, so its content plays no part.
    const QMimeType type = isDirectory ? mimes.mimeTypeForName(QStringLiteral("inode/directory"))
                                       : mimes.mimeTypeForFile(path, QMimeDatabase::MatchExtension);
    QIcon icon = QIcon::fromTheme(type.iconName());
    // For "image/png" this tries "image-png" first, then "image-x-generic".
    if (icon.isNull())
        icon = QIcon::fromTheme(type.genericIconName());
    if (icon.isNull())
        return {};
    return icon.pixmap(size, size).toImage();
}

} // namespace Platform
