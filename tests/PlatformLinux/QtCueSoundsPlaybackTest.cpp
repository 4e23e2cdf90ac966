// Cue sounds played on the test desktop's sound server. Apart from the other sound tests: the
// sound library keeps its one connection to a server for the life of the process, and those
// tests start servers of their own.
#include "Platform/Linux/QtCueSounds.h"

#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QFile>
#include <QProcess>

TEST(QtCueSounds, aPlayedCueReachesTheSoundServer)
{
    TOVREN_REQUIRE(TestSupport::missingProgram(QStringLiteral("pactl")));
    TestSupport::TempDir dir;
    // Three seconds of a quiet tone as 16-bit PCM, the kind of file the programs' cues are.
    const QString path = dir.file(QStringLiteral("cue.wav"));
    {
        const quint32 rate = 44100;
        const quint32 frames = rate * 3;
        QByteArray wav;
        QDataStream out(&wav, QIODevice::WriteOnly);
        out.setByteOrder(QDataStream::LittleEndian);
        out.writeRawData("RIFF", 4);
        out << quint32(36 + frames * 2);
        out.writeRawData("WAVEfmt ", 8);
        out << quint32(16) << quint16(1) << quint16(1) << rate << quint32(rate * 2) << quint16(2)
            << quint16(16);
        out.writeRawData("data", 4);
        out << quint32(frames * 2);
        for (quint32 i = 0; i < frames; ++i)
            out << qint16((i / 50) % 2 ? 800 : -800);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(wav);
    }
    Platform::QtCueSounds sounds;
    auto cue = sounds.load(path);
    ASSERT_TRUE(cue);
    EXPECT_DOUBLE_EQ(cue->duration(), 3);
    // The sound is made and played on its own thread; the server soon holds this program's stream
    // playing it.
    const QString pid = QString::number(QCoreApplication::applicationPid());
    QString streams;
    const auto playing = [&] {
        QProcess pactl;
        pactl.start(QStringLiteral("pactl"), { QStringLiteral("list"), QStringLiteral("sink-inputs") });
        if (!pactl.waitForFinished(10000))
            return false;
        streams = QString::fromUtf8(pactl.readAllStandardOutput());
        for (const QString& input : streams.split(QStringLiteral("Sink Input #")))
            if (input.contains(QStringLiteral("application.process.id = \"%1\"").arg(pid))
                && input.contains(QStringLiteral("Corked: no")))
                return true;
        return false;
    };
    ASSERT_TRUE(cue->play(0.2));
    EXPECT_TRUE(TestSupport::waitUntil(playing, std::chrono::seconds(20)))
        << "no stream of this program played the cue; the server's streams:\n"
        << streams.toStdString();
    cue->stop();
}
