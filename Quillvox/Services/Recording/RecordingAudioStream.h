#pragma once

#include <QAudioFormat>
#include <QIODevice>
#include <QString>
#include <memory>
#include <vector>

namespace Platform {
class AudioFileReader;
class AudioFiles;
} // namespace Platform

namespace Quillvox {

// A recording opened for playback: the file's frames as 16-bit samples, read on demand so that
// a long recording is never held in memory whole. Recordings are stored as floats in -1…1;
// they are scaled to the full 16-bit range (and clipped beyond it).
class RecordingAudioStream : public QIODevice {
    Q_OBJECT

public:
    // Nothing when the file does not open as audio or holds no frames.
    static std::unique_ptr<RecordingAudioStream> open(Platform::AudioFiles& files, const QString& path);
    ~RecordingAudioStream() override;

    QAudioFormat format() const { return m_format; }
    bool isSequential() const override { return true; }
    bool atEnd() const override { return m_finished; }
    qint64 bytesAvailable() const override;

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char* data, qint64 maxSize) override;

private:
    RecordingAudioStream(std::unique_ptr<Platform::AudioFileReader> reader, const QAudioFormat& format, qint64 frames);

    std::unique_ptr<Platform::AudioFileReader> m_reader;
    QAudioFormat m_format;
    qint64 m_framesLeft;
    bool m_finished = false;
    std::vector<float> m_block;
};

} // namespace Quillvox
