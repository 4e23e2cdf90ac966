#pragma once

#include <QAudioFormat>
#include <QIODevice>
#include <QString>
#include <memory>

namespace Quillvox {

// A recording opened for playback: the file's frames as 16-bit samples, read on demand so that
// a long recording is never held in memory whole.
class RecordingAudioStream : public QIODevice {
    Q_OBJECT

public:
    // Nothing when the file does not open as audio or holds no frames.
    static std::unique_ptr<RecordingAudioStream> open(const QString& path);
    ~RecordingAudioStream() override;

    QAudioFormat format() const { return m_format; }
    bool isSequential() const override { return true; }
    bool atEnd() const override { return m_finished; }
    qint64 bytesAvailable() const override;

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char* data, qint64 maxSize) override;

private:
    RecordingAudioStream(void* file, const QAudioFormat& format, qint64 frames);

    void* m_file; // SNDFILE*, kept opaque so that users of this header need no audio headers
    QAudioFormat m_format;
    qint64 m_framesLeft;
    bool m_finished = false;
};

} // namespace Quillvox
