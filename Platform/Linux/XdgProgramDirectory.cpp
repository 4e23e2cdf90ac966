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
    return !identifier.isEmpty() && identifier.size() <= 255 && !identifier.contains(QLatin1Char('/'))
        && !identifier.contains(QChar(0)) && !identifier.startsWith(QLatin1Char('.'));
}

QString unescape(const QString& value)
{
    QString result;
    result.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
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
            inMainGroup = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        if (!inMainGroup)
            continue;
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals <= 0)
            continue;
        const QString key = line.left(equals).trimmed();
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

QImage XdgProgramDirectory::fileIcon(const QString& path, bool isDirectory, int size)
{
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return {};
    const QMimeDatabase mimes;
    const QMimeType type = isDirectory ? mimes.mimeTypeForName(QStringLiteral("inode/directory"))
                                       : mimes.mimeTypeForFile(path, QMimeDatabase::MatchExtension);
    QIcon icon = QIcon::fromTheme(type.iconName());
    if (icon.isNull())
        icon = QIcon::fromTheme(type.genericIconName());
    if (icon.isNull())
        return {};
    return icon.pixmap(size, size).toImage();
}

} // namespace Platform
