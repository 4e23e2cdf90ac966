#include "Snaprill/CaptureFiles.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <csignal>
#include <sys/stat.h>

namespace {

// The screenshot program's save killed (SIGKILL) at random moments while it writes a large
// picture into the user's folder, again and again. Whatever it leaves under a picture's name is
// the whole picture, with the folder's usual permissions; what a kill leaves under a hidden name
// is gone after the next start. The number of kills is 24, or TOVREN_SAVE_KILLS.
TEST(CaptureSaveKill, aKilledSaveLeavesWholePicturesOrNoneAndItsTemporaryGoesAtTheNextStart)
{
    TestSupport::TempDir dir;
    const QString folder = dir.path();
    // As large as a full-screen capture of a 4K screen.
    constexpr qsizetype kBytes = 6 * 1024 * 1024;
    constexpr quint32 kSeed = 4711;
    QByteArray expected(kBytes, '\0');
    QRandomGenerator(kSeed).fillRange(
        reinterpret_cast<quint32*>(expected.data()), expected.size() / qsizetype(sizeof(quint32)));

    const auto start = [&](QProcess& peer) {
        peer.start(TestSupport::siblingProgram(QStringLiteral("snaprill_save_peer")),
            { folder, QString::number(kBytes), QString::number(kSeed) });
        EXPECT_TRUE(peer.waitForStarted(5000));
        EXPECT_TRUE(
            TestSupport::waitUntil([&] { return peer.canReadLine() || peer.state() == QProcess::NotRunning; },
                std::chrono::seconds(20)));
        return QString::fromUtf8(peer.readLine()).trimmed();
    };

    const int kills = qEnvironmentVariableIsSet("TOVREN_SAVE_KILLS")
        ? qEnvironmentVariableIntValue("TOVREN_SAVE_KILLS")
        : 24;
    const mode_t mask = ::umask(0);
    ::umask(mask);
    int pictures = 0;
    int temporaries = 0;
    for (int kill = 0; kill < kills; ++kill) {
        QProcess peer;
        const QString cleaned = start(peer);
        ASSERT_TRUE(cleaned.startsWith(QStringLiteral("cleaned ")))
            << peer.readAllStandardError().toStdString();
        EXPECT_EQ(cleaned.mid(8).toInt(), temporaries) << "every temporary of the last kill, no more";

        const int delay = QRandomGenerator::global()->bounded(0, 400);
        QTest::qWait(delay);
        ASSERT_EQ(::kill(static_cast<pid_t>(peer.processId()), SIGKILL), 0);
        ASSERT_TRUE(peer.waitForFinished(5000));
        SCOPED_TRACE(QStringLiteral("kill %1 after %2 ms").arg(kill).arg(delay).toStdString());

        temporaries = 0;
        for (const QFileInfo& entry : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden)) {
            if (entry.fileName().startsWith(QLatin1Char('.'))) {
                ++temporaries;
                continue;
            }
            ASSERT_TRUE(entry.fileName().startsWith(QStringLiteral("Snaprill ")));
            QFile file(entry.absoluteFilePath());
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            EXPECT_EQ(file.size(), kBytes) << "a picture cut short: " << entry.fileName().toStdString();
            EXPECT_TRUE(file.readAll() == expected) << entry.fileName().toStdString();
            struct stat info { };
            ASSERT_EQ(::stat(QFile::encodeName(entry.absoluteFilePath()).constData(), &info), 0);
            EXPECT_EQ(info.st_mode & 0777, 0666 & ~mask) << "the usual mode of a new file";
            file.remove();
            ++pictures;
        }
    }
    QProcess last;
    const QString cleaned = start(last);
    EXPECT_EQ(cleaned, QStringLiteral("cleaned %1").arg(temporaries));
    last.kill();
    last.waitForFinished(5000);
    RecordProperty("pictures", pictures);
}

} // namespace
