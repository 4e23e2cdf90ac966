#include "SpokenPhraseFixture.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>

// The recogniser's general model hears espeak-ng's "f2" voice at 160 words a minute best of the
// voices and speeds tried; these phrases come out word for word, or nearly.
const SpokenPhrase& SpokenPhrase::first()
{
    static const SpokenPhrase phrase { QStringLiteral("i would like a cup of coffee"),
        { QStringLiteral("like"), QStringLiteral("cup"), QStringLiteral("coffee") } };
    return phrase;
}

const SpokenPhrase& SpokenPhrase::second()
{
    static const SpokenPhrase phrase { QStringLiteral("one two three four five six seven eight nine ten"),
        // "four" is sometimes heard as "full or"; "nine ten" as "like then" when the words are
        // heard as the recording is made (the normalisation of the sound is then estimated
        // rather than taken over the whole recording).
        { QStringLiteral("two"), QStringLiteral("three"), QStringLiteral("six"), QStringLiteral("seven"),
            QStringLiteral("eight") } };
    return phrase;
}

const SpokenPhrase& SpokenPhrase::passage()
{
    static const SpokenPhrase phrase {
        QStringLiteral("please send the report to the team by friday morning. the meeting moved to three in the "
                       "afternoon, so we have a little more time to finish the slides. remember to add the "
                       "numbers from last week and the new chart about sales. after that, we can talk about "
                       "the plan for next month and who will take care of the travel. we should also book a "
                       "room for the workshop on tuesday, and ask everyone to bring a laptop. thank you for "
                       "your help, and let me know if anything is missing."),
        { QStringLiteral("sales"), QStringLiteral("travel") }
    };
    return phrase;
}

std::optional<QString> SpokenPhrase::synthesise(const QString& wavPath) const
{
    const QString speech = wavPath + QStringLiteral(".speech.wav");
    QProcess espeak;
    espeak.start(QStringLiteral("espeak-ng"),
        { QStringLiteral("-v"), voice, QStringLiteral("-s"), QString::number(wordsPerMinute),
            QStringLiteral("-w"), speech, text });
    if (!espeak.waitForFinished(30000) || espeak.exitStatus() != QProcess::NormalExit
        || espeak.exitCode() != 0)
        return QStringLiteral("espeak-ng failed: %1")
            .arg(QString::fromLocal8Bit(espeak.readAllStandardError()));
    // Half a second of silence before the words, as a speaker pauses after pressing the key: the
    // recogniser settles its levels on it. A second after them: once the player has played it
    // all, the words have surely reached whoever records the microphone, and the recording can
    // stop at once.
    QProcess sox;
    sox.start(QStringLiteral("sox"),
        { speech, wavPath, QStringLiteral("pad"), QString::number(kLeadingSilenceSeconds),
            QString::number(kTrailingSilenceSeconds) });
    const bool padded
        = sox.waitForFinished(30000) && sox.exitStatus() == QProcess::NormalExit && sox.exitCode() == 0;
    QFile::remove(speech);
    if (!padded)
        return QStringLiteral("sox failed: %1").arg(QString::fromLocal8Bit(sox.readAllStandardError()));
    return std::nullopt;
}

QStringList SpokenPhrase::missingFrom(const QString& transcript) const
{
    const QStringList heard
        = transcript.toLower().split(QRegularExpression(QStringLiteral("[^a-z']+")), Qt::SkipEmptyParts);
    QStringList missing;
    for (const QString& word : words) {
        if (!heard.contains(word))
            missing.append(word);
    }
    return missing;
}

MicrophoneFeed::~MicrophoneFeed()
{
    if (m_player.state() == QProcess::NotRunning)
        return;
    m_player.kill();
    m_player.waitForFinished(3000);
}

std::optional<QString> MicrophoneFeed::play(const QString& wavPath)
{
    m_player.start(
        QStringLiteral("paplay"), { QStringLiteral("--device=%1").arg(QLatin1String(kSink)), wavPath });
    if (!m_player.waitForStarted(5000))
        return QStringLiteral("paplay did not start");
    return std::nullopt;
}

bool MicrophoneFeed::finishedCleanly() const
{
    return m_player.state() == QProcess::NotRunning && m_player.exitStatus() == QProcess::NormalExit
        && m_player.exitCode() == 0;
}

std::optional<QString> missingSpeechTools()
{
    for (const char* program : { "espeak-ng", "sox", "paplay", "pactl" }) {
        if (QStandardPaths::findExecutable(QLatin1String(program)).isEmpty())
            return QStringLiteral("needs the program %1").arg(QLatin1String(program));
    }
    if (!QFileInfo::exists(QStringLiteral("/usr/share/pocketsphinx/model/en-us/en-us.lm.bin")))
        return QStringLiteral("needs the pocketsphinx-en-us package");
    QProcess pactl;
    pactl.start(QStringLiteral("pactl"),
        { QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sinks") });
    if (!pactl.waitForFinished(5000) || pactl.exitCode() != 0)
        return QStringLiteral("needs a PulseAudio server (run under scripts/test)");
    if (!pactl.readAllStandardOutput().contains(MicrophoneFeed::kSink))
        return QStringLiteral("needs the sink %1 (run under scripts/test)")
            .arg(QLatin1String(MicrophoneFeed::kSink));
    return std::nullopt;
}
