#include "Snaprill/CaptureFiles.h"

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

QString CaptureFiles::describe(Failure failure)
{
    switch (failure) {
    case Failure::noFolder:
        return QStringLiteral("the save folder is gone");
    case Failure::exists:
        return QStringLiteral("a file of the same name is already there");
    case Failure::writeFailed:
        return QStringLiteral("the file could not be written (the disk may be full, or the folder not "
                              "writable)");
    }
    return QString();
}

std::variant<QString, CaptureFiles::Failure> CaptureFiles::save(
    const QByteArray& png, const QString& folder, const QDateTime& now)
{
    if (!QFileInfo(folder).isDir())
        return Failure::noFolder;
    const QString path = QDir(folder).filePath(fileName(now));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return file.exists() ? Failure::exists : Failure::writeFailed;
    // A full disk or a folder that goes away mid-write leaves no half picture behind.
    if (file.write(png) != png.size() || !file.flush()) {
        file.close();
        file.remove();
        return Failure::writeFailed;
    }
    file.close();
    if (file.error() != QFileDevice::NoError) {
        file.remove();
        return Failure::writeFailed;
    }
    return path;
}

} // namespace Snaprill
