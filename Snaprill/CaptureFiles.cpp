#include "Snaprill/CaptureFiles.h"

#include "Platform/PrivateFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QUuid>

namespace Snaprill {

QString CaptureFiles::fileName(const QDateTime& now)
{
    const QString stamp
        = QLocale::c().toString(now.toLocalTime(), QStringLiteral("yyyy-MM-dd 'at' HH.mm.ss"));
    const QString unique = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().left(8);
    return QStringLiteral("Snaprill %1 %2.png").arg(stamp, unique);
}

std::variant<QString, CaptureFiles::Failure> CaptureFiles::save(
    const QByteArray& png, const QString& folder, const QDateTime& now)
{
    if (!QFileInfo(folder).isDir())
        return Failure::noFolder;
    const QString path = QDir(folder).filePath(fileName(now));
    // Written whole under a hidden name and only then given its own, so a program killed or a
    // disk filled mid-write never leaves a picture cut short; the picture keeps the user's usual
    // permissions, as every other file in their folder.
    if (Platform::writeFileAtomicallyInFolder(
            path, png, Platform::FileAccess::usual, Platform::Existing::keep)) {
        const QFileInfo there(path);
        return there.exists() || there.isSymLink() ? Failure::exists : Failure::writeFailed;
    }
    return path;
}

int CaptureFiles::removeTemporaries(const QString& folder)
{
    return Platform::removeAtomicWriteTemporaries(folder, 0, [](const QString& target) {
        return target.startsWith(QStringLiteral("Snaprill ")) && target.endsWith(QStringLiteral(".png"));
    });
}

} // namespace Snaprill
