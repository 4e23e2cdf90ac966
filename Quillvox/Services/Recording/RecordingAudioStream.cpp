/*
 * Serves a recording as a sequential, read-only QIODevice of 16-bit samples. open() checks the
 * file and fixes the format; after that each readData() call reads just the frames that fit,
 * converts them and counts down m_framesLeft. The stream ends when that count reaches zero or the
 * reader delivers nothing more.
 */
#include "Quillvox/Services/Recording/RecordingAudioStream.h"

#include "Platform/AudioFiles.h"

#include <algorithm>
#include <cmath>

namespace Quillvox {

std::unique_ptr<RecordingAudioStream> RecordingAudioStream::open(Platform::AudioFiles& files, const QString& path)
{
    auto reader = files.openForReading(path);
    if (!reader)
        return nullptr;
    const auto info = reader->format();
    if (info.frames <= 0 || info.channels <= 0 || !(info.sampleRate > 0))
        return nullptr;
    QAudioFormat format;
    format.setSampleRate(static_cast<int>(info.sampleRate));
    format.setChannelCount(info.channels);
    format.setSampleFormat(QAudioFormat::Int16);
    std::unique_ptr<RecordingAudioStream> stream(new RecordingAudioStream(std::move(reader), format, info.frames));
    // Qualified because the static open() of this class hides the one of QIODevice.
    stream->QIODevice::open(QIODevice::ReadOnly);
    return stream;
}

RecordingAudioStream::RecordingAudioStream(
    std::unique_ptr<Platform::AudioFileReader> reader, const QAudioFormat& format, qint64 frames)
    : m_reader(std::move(reader))
    , m_format(format)
    , m_framesLeft(frames)
{
}

RecordingAudioStream::~RecordingAudioStream() = default;

qint64 RecordingAudioStream::bytesAvailable() const
{
    // With 1000 stereo frames left this is 1000 * 4 bytes, plus whatever QIODevice has already
    // buffered.
    return m_framesLeft * m_format.bytesPerFrame() + QIODevice::bytesAvailable();
}

qint64 RecordingAudioStream::readData(char* data, qint64 maxSize)
{
    const int bytesPerFrame = m_format.bytesPerFrame();
    const int channels = m_format.channelCount();
    // Only whole frames are delivered: 10 bytes hold two stereo frames of 4 bytes. Room for less
    // than one frame returns 0 without ending the stream.
    const qint64 wanted = maxSize / bytesPerFrame;
    if (m_finished || wanted <= 0)
        return 0;
    m_block.resize(static_cast<std::size_t>(wanted * channels));
    const qint64 read = m_reader->read(m_block.data(), wanted);
    // A read error ends the stream just as the end of the file does.
    if (read <= 0) {
        m_finished = true;
        m_framesLeft = 0;
        return 0;
    }
    auto* out = reinterpret_cast<qint16*>(data);
    for (qint64 i = 0; i < read * channels; ++i) {
        const float v = m_block[static_cast<std::size_t>(i)];
        // NaN and infinity become silence, since they have no 16-bit value.
        const float clipped = std::isfinite(v) ? std::clamp(v, -1.0f, 1.0f) : 0.0f;
        // 0.5 becomes 16384 and -1 becomes -32767; -32768 is never produced.
        out[i] = static_cast<qint16>(std::lround(clipped * 32767.0f));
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
