// Saves one large picture into a folder again and again, as the screenshot program's capture
// road does, until it is killed: the kill test's subject. Each saved file is removed again once
// its line is out, so the folder holds only what a kill left behind.
//
//   snaprill_save_peer <folder> <bytes> <seed>
#include "Snaprill/CaptureFiles.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QRandomGenerator>
#include <cstdio>
#include <variant>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() != 4)
        return 2;
    const QString folder = arguments[1];
    QByteArray picture(arguments[2].toLongLong(), '\0');
    QRandomGenerator(arguments[3].toUInt())
        .fillRange(reinterpret_cast<quint32*>(picture.data()), picture.size() / qsizetype(sizeof(quint32)));

    std::printf("cleaned %d\n", Snaprill::CaptureFiles::removeTemporaries(folder));
    std::fflush(stdout);
    for (;;) {
        const auto saved = Snaprill::CaptureFiles::save(picture, folder, QDateTime::currentDateTime());
        const auto* path = std::get_if<QString>(&saved);
        if (!path)
            return 1;
        QFile::remove(*path);
    }
}
