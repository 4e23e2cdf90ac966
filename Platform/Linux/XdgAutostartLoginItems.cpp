/*
 * Starts a program at login by keeping a desktop entry for it in the user's autostart folder. The
 * file itself is the only record: registerItem() writes it, unregisterItem() deletes it, and
 * status() reads it afresh on each call, so changes made by desktop settings are seen. Both
 * changing methods return nothing on success and a message for the user on failure.
 */
#include "Platform/Linux/XdgAutostartLoginItems.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace Platform {

namespace {

// Used to turn down paths that would break the entry: a newline, for instance, would end the Exec
// line and start another key.
bool hasControlCharacter(const QString& text)
{
    for (QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return true;
    }
    return false;
}

// The value of `key` in the [Desktop Entry] group, or nothing.
std::optional<QString> entryValue(const QByteArray& contents, QLatin1StringView key)
{
    bool inEntry = false;
    // The first match wins. Group headers switch `inEntry`, so a key of the same name in another
    // group, such as a desktop action, is passed over.
    for (const QByteArray& rawLine : contents.split('\n')) {
        const QString line = QString::fromUtf8(rawLine).trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            inEntry = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        if (!inEntry || line.startsWith(QLatin1Char('#')))
            continue;
        // For "Hidden = true" the sign is at 7, the key is "Hidden" and the value "true", as
        // blanks around both are dropped. A line without the sign gives -1 and one with no key
        // gives 0; both are skipped.
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq > 0 && QStringView(line).left(eq).trimmed() == key)
            return line.mid(eq + 1).trimmed();
    }
    return std::nullopt;
}

} // namespace

XdgAutostartLoginItems::XdgAutostartLoginItems(
    QString programId, QString displayName, QString executable, QString folder)
    : m_programId(std::move(programId))
    , m_displayName(std::move(displayName))
    , m_executable(std::move(executable))
    , m_folder(folder.isEmpty() ? defaultFolder() : std::move(folder))
{
}

// The user's configuration folder, usually ~/.config, or the one XDG_CONFIG_HOME names.
QString XdgAutostartLoginItems::defaultFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/autostart");
}

QString XdgAutostartLoginItems::filePath() const
{
    return m_folder + QLatin1Char('/') + m_programId + QStringLiteral(".desktop");
}

// A file can exist and still be switched off, by either of two keys. A missing key yields no
// value, which equals neither text, so an entry without them counts as enabled.
LoginItems::Status XdgAutostartLoginItems::status()
{
    QFile file(filePath());
    if (!file.open(QIODevice::ReadOnly))
        return Status::notRegistered;
    const QByteArray contents = file.readAll();
    if (entryValue(contents, QLatin1StringView("Hidden")) == QLatin1String("true"))
        return Status::notRegistered;
    if (entryValue(contents, QLatin1StringView("X-GNOME-Autostart-enabled")) == QLatin1String("false"))
        return Status::notRegistered;
    return Status::enabled;
}

std::optional<QString> XdgAutostartLoginItems::execValue(const QString& path)
{
    if (!QFileInfo(path).isAbsolute() || hasControlCharacter(path))
        return std::nullopt;
    // Inside a quoted argument, ", `, $ and \ are escaped with a backslash; the value as a
    // whole is a string whose own escape rule doubles every backslash again. A % would start
    // a field code, so it is doubled.
    QString quoted;
    // The path /opt/a$b comes out as "/opt/a\\$b" with two backslashes, /opt/50% as "/opt/50%%",
    // and a single backslash becomes four.
    for (QChar c : path) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$'))
            quoted += QStringLiteral("\\\\") + c;
        else if (c == QLatin1Char('\\'))
            quoted += QStringLiteral("\\\\\\\\");
        else if (c == QLatin1Char('%'))
            quoted += QStringLiteral("%%");
        else
            quoted += c;
    }
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

std::optional<QString> XdgAutostartLoginItems::registerItem()
{
    // Checked before anything is touched on disk, so a path that cannot be written as an Exec
    // value leaves an existing entry as it was.
    const std::optional<QString> exec = execValue(m_executable);
    if (!exec)
        return QStringLiteral("The program's path cannot be started at login: %1").arg(m_executable);
    if (!QDir().mkpath(m_folder))
        return QStringLiteral("Could not create the folder %1.").arg(m_folder);

    QString name = m_displayName;
    // A backslash starts an escape in a desktop entry's strings, so it is doubled; line breaks are
    // dropped because they would end the Name line.
    name.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    name.remove(QLatin1Char('\n')).remove(QLatin1Char('\r'));
    // Both values go in with one arg() call, so a "%2" within the display name stays text. The new
    // file replaces the old one whole, including a Hidden key that had switched it off.
    const QString contents = QStringLiteral("[Desktop Entry]\n"
                                            "Type=Application\n"
                                            "Name=%1\n"
                                            "Exec=%2\n"
                                            "X-GNOME-Autostart-enabled=true\n")
                                 .arg(name, *exec);
    const QByteArray bytes = contents.toUtf8();

    // Written whole or not at all, so a session never starts from half a file.
    QSaveFile file(filePath());
    if (!file.open(QIODevice::WriteOnly))
        return QStringLiteral("Could not write %1: %2").arg(filePath(), file.errorString());
    if (file.write(bytes) != bytes.size()) {
        // The reason is read before cancelWriting(), so that the message tells of the failed
        // write.
        const QString reason = file.errorString();
        file.cancelWriting();
        return QStringLiteral("Could not write %1: %2").arg(filePath(), reason);
    }
    // Only commit() puts the new file in place of the old; until then the entry on disk is
    // unchanged.
    if (!file.commit())
        return QStringLiteral("Could not save %1: %2").arg(filePath(), file.errorString());
    return std::nullopt;
}

// An entry that is already gone counts as success, so calling this twice does no harm. The folder
// is left in place.
std::optional<QString> XdgAutostartLoginItems::unregisterItem()
{
    QFile file(filePath());
    if (!file.exists())
        return std::nullopt;
    if (!file.remove())
        return QStringLiteral("Could not remove %1: %2").arg(filePath(), file.errorString());
    return std::nullopt;
}

} // namespace Platform
