#include "StoreFixture.h"

#include <QAudioDevice>
#include <QAudioSink>
#include <QBuffer>
#include <QMediaDevices>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cmath>
#include <sndfile.h>
#include <vector>

namespace QuillvoxTesting {

std::optional<Quillvox::StoreError> RefusingFileManager::writeAtomically(
    const QString& path, const QByteArray& data)
{
    if (refuseWrites || (refuseListWrites && path.endsWith(QLatin1String("/thoughts.json"))))
        return Quillvox::StoreError::file(QStringLiteral("No space left on device"));
    ++writes;
    return StoreFileManager::writeAtomically(path, data);
}

std::optional<Quillvox::StoreError> RefusingFileManager::remove(const QString& path)
{
    if (refuseRemovals)
        return Quillvox::StoreError::file(QStringLiteral("Operation not permitted"));
    return StoreFileManager::remove(path);
}

Quillvox::StoreResult<QStringList> RefusingFileManager::contents(const QString& folder)
{
    if (refuseListing)
        return Quillvox::StoreError::file(QStringLiteral("Permission denied"));
    return StoreFileManager::contents(folder);
}

namespace {

void writeTone(const QString& path, int frames, int sampleRate, bool finish)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    const QString target = finish ? path : path + QStringLiteral(".writing");
    SF_INFO info {};
    info.samplerate = sampleRate;
    info.channels = 1;
    info.format = SF_FORMAT_CAF | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(QFile::encodeName(target).constData(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    std::vector<short> samples(static_cast<size_t>(frames));
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<short>(1000 * std::sin(static_cast<double>(i) / 10.0));
    ASSERT_EQ(sf_writef_short(file, samples.data(), frames), frames);
    if (!finish)
        writeFile(path, readFile(target));
    sf_close(file);
    if (!finish)
        QFile::remove(target);
}

} // namespace

void writeRecording(const QString& path, int frames, int sampleRate)
{
    writeTone(path, frames, sampleRate, true);
}

void writeUnfinishedRecording(const QString& path, int frames)
{
    writeTone(path, frames, 48000, false);
}

std::optional<QString> missingPlayback()
{
    if (auto missing = TestSupport::missingPulseAudio())
        return missing;
    const QString lost = QStringLiteral("this process's audio backend lost its sound server (an earlier test's own)");
    const QAudioDevice output = QMediaDevices::defaultAudioOutput();
    if (output.isNull())
        return lost;
    QAudioFormat format;
    format.setSampleRate(48000);
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Int16);
    QByteArray silence(9600, '\0');
    QBuffer buffer(&silence);
    buffer.open(QIODevice::ReadOnly);
    QAudioSink sink(output, format);
    sink.start(&buffer);
    const bool plays = sink.error() == QAudio::NoError && sink.state() != QAudio::StoppedState;
    sink.stop();
    if (!plays)
        return lost;
    return std::nullopt;
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

void writeFile(const QString& path, const QByteArray& data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(data), data.size());
}

StoreFixture::StoreFixture()
    : clock(QDateTime(QDate(2026, 3, 2), QTime(9, 0), Qt::UTC))
{
}

double StoreFixture::uptime() const
{
    return Platform::Clock::seconds(clock.monotonicNow().time_since_epoch());
}

std::unique_ptr<Quillvox::ThoughtStore> StoreFixture::openStore(double archiveAfter)
{
    return std::make_unique<Quillvox::ThoughtStore>(
        files, root(), archiveAfter, [this] { return clock.wallNow(); }, [this] { return uptime(); });
}

} // namespace QuillvoxTesting

#include <sys/stat.h>

namespace QuillvoxTesting {

Quillvox::Thought storedThought(
    const QDateTime& createdAt, Quillvox::ThoughtState state, const QString& transcript)
{
    Quillvox::Thought thought;
    thought.id = QUuid::createUuid();
    thought.createdAt = createdAt;
    thought.updatedAt = createdAt.addSecs(5);
    thought.transcript = transcript;
    thought.duration = 2;
    thought.state = state;
    if (state == Quillvox::ThoughtState::ready || state == Quillvox::ThoughtState::used)
        thought.readyAt = createdAt.addSecs(5);
    thought.localeIdentifier = QStringLiteral("en_US");
    return thought;
}

int modeOf(const QString& path)
{
    struct stat st { };
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return st.st_mode & 0777;
}

} // namespace QuillvoxTesting
