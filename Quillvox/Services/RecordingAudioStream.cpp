/*
 * Decodes a sound file through libsndfile into interleaved 16-bit samples, which a reader pulls as
 * bytes from a sequential, read-only device. The factory checks the file's properties and passes
 * the open handle to the stream, whose destructor closes it. Reads advance the file position and
 * lower the count of frames left, from which the available size is computed.
 */
#include "Quillvox/Services/RecordingAudioStream.h"

#include <QFile>
#include <sndfile.h>

namespace Quillvox {

std::unique_ptr<RecordingAudioStream> RecordingAudioStream::open(const QString& path)
{
    SF_INFO info {};
    SNDFILE* file = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
    if (!file)
        return nullptr;
    // Rejecting zero here also keeps bytesPerFrame above zero, which readData divides by.
    if (info.frames <= 0 || info.channels <= 0 || info.samplerate <= 0) {
        sf_close(file);
        return nullptr;
    }
    QAudioFormat format;
    format.setSampleRate(info.samplerate);
    format.setChannelCount(info.channels);
    format.setSampleFormat(QAudioFormat::Int16);
    std::unique_ptr<RecordingAudioStream> stream(new RecordingAudioStream(file, format, info.frames));
    // Qualified because the static open hides the inherited one; until this call QIODevice refuses
    // reads.
    stream->QIODevice::open(QIODevice::ReadOnly);
    return stream;
}

RecordingAudioStream::RecordingAudioStream(void* file, const QAudioFormat& format, qint64 frames)
    : m_file(file)
    , m_format(format)
    , m_framesLeft(frames)
{
}

RecordingAudioStream::~RecordingAudioStream()
{
    sf_close(static_cast<SNDFILE*>(m_file));
}

qint64 RecordingAudioStream::bytesAvailable() const
{
    return m_framesLeft * m_format.bytesPerFrame() + QIODevice::bytesAvailable();
}

qint64 RecordingAudioStream::readData(char* data, qint64 maxSize)
{
    const int bytesPerFrame = m_format.bytesPerFrame();
    // Rounds down to whole frames: in stereo a frame takes 4 bytes, so a maxSize of 4098 asks for
    // 1024 frames and yields at most 4096 bytes.
    const sf_count_t wanted = maxSize / bytesPerFrame;
    if (m_finished || wanted <= 0)
        return 0;
    const sf_count_t read
        = sf_readf_short(static_cast<SNDFILE*>(m_file), reinterpret_cast<short*>(data), wanted);
    if (read <= 0) {
        m_finished = true;
        m_framesLeft = 0;
        return 0;
    }
    m_framesLeft = std::max<qint64>(0, m_framesLeft - read);
    if (m_framesLeft == 0)
        m_finished = true;
    return read * bytesPerFrame;
}

qint64 RecordingAudioStream::writeData(const char*, qint64)
{
    return -1;
}

} // namespace Quillvox
