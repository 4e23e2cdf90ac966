#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <optional>

// Speech made by espeak-ng and played into the test desktop's microphone: whatever is played
// into the sink "tovren_mic_feed" comes out of the default source "tovren_mic".
struct SpokenPhrase {
    QString text;
    // Words the recogniser reliably finds in it (it may get others wrong).
    QStringList words;
    QString voice = QStringLiteral("en-us+f2");
    int wordsPerMinute = 160;

    static constexpr double kLeadingSilenceSeconds = 0.5;
    static constexpr double kTrailingSilenceSeconds = 1.0;

    // Two different phrases for two dictations in a row; the second one lasts about three
    // seconds.
    static const SpokenPhrase& first();
    static const SpokenPhrase& second();
    // Half a minute of dictation in several sentences, with the pauses a speaker makes.
    static const SpokenPhrase& passage();

    // Writes the phrase as a WAV file, between kLeadingSilenceSeconds and kTrailingSilenceSeconds
    // of silence; answers what went wrong, if anything.
    std::optional<QString> synthesise(const QString& wavPath) const;
    // The words of `words` that `transcript` lacks (case and punctuation ignored).
    QStringList missingFrom(const QString& transcript) const;
};

// One playback into the microphone.
class MicrophoneFeed {
public:
    static constexpr const char* kSink = "tovren_mic_feed";

    ~MicrophoneFeed();
    // Starts playing the file; answers what went wrong, if anything.
    std::optional<QString> play(const QString& wavPath);
    bool isPlaying() const { return m_player.state() != QProcess::NotRunning; }
    // Whether the whole file was played.
    bool finishedCleanly() const;

private:
    QProcess m_player;
};

// The reason the speech road cannot run here, or nothing.
std::optional<QString> missingSpeechTools();
