/*
 * Wraps libsndfile handles in reader and writer objects. An opening function fills an SF_INFO,
 * opens the handle, sets one option on it and passes it to the object, which from then on owns and
 * closes it. Failures come back as null, false or -1, with a text in the caller's error string
 * when one was given.
 */
#include "Platform/Linux/SndfileAudioFiles.h"

#include <QFile>
#include <QFileInfo>
#include <sndfile.h>

namespace Platform {

namespace {

void setError(QString* error, const QString& text)
{
    if (error)
        *error = text;
}

class SndfileReader final : public AudioFileReader {
public:
    SndfileReader(SNDFILE* file, const SF_INFO& info)
        : m_file(file)
    {
        m_format.sampleRate = info.samplerate;
        m_format.channels = info.channels;
        m_format.frames = info.frames;
    }
    ~SndfileReader() override { sf_close(m_file); }

    AudioFileFormat format() const override { return m_format; }
    qint64 position() const override { return m_position; }

    bool seek(qint64 frame) override
    {
        // A refused seek leaves m_position at the last known frame.
        const sf_count_t at = sf_seek(m_file, frame, SEEK_SET);
        if (at < 0)
            return false;
        m_position = at;
        return true;
    }

    qint64 read(float* interleaved, qint64 frames, QString* error) override
    {
        // Counts are frames, not samples: 512 stereo frames fill 1024 floats, so the buffer must
        // hold frames times channels. Fewer frames than asked, or 0, mean the end of the file and
        // are no error.
        const sf_count_t got = sf_readf_float(m_file, interleaved, frames);
        if (got < 0 || sf_error(m_file) != SF_ERR_NO_ERROR) {
            setError(error, QString::fromUtf8(sf_strerror(m_file)));
            return -1;
        }
        m_position += got;
        return got;
    }

private:
    SNDFILE* m_file;
    AudioFileFormat m_format;
    qint64 m_position = 0;
};

class SndfileWriter final : public AudioFileWriter {
public:
    explicit SndfileWriter(SNDFILE* file)
        : m_file(file)
    {
    }
    ~SndfileWriter() override { close(); }

    bool write(const float* interleaved, qint64 frames, QString* error) override
    {
        if (!m_file) {
            setError(error, QStringLiteral("The audio file is closed."));
            return false;
        }
        if (sf_writef_float(m_file, interleaved, frames) != frames) {
            setError(error, QString::fromUtf8(sf_strerror(m_file)));
            return false;
        }
        return true;
    }

    void close() override
    {
        if (m_file) {
            // Clearing the handle lets the destructor call close() again without closing twice,
            // and makes a later write() fail with a message.
            sf_close(m_file);
            m_file = nullptr;
        }
    }

private:
    SNDFILE* m_file;
};

} // namespace

std::unique_ptr<AudioFileReader> SndfileAudioFiles::openForReading(const QString& path, QString* error)
{
    // libsndfile expects a zeroed format when reading and fills in the rest from the file's
    // header.
    SF_INFO info {};
    SNDFILE* file = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
    if (!file) {
        // With no handle to ask, sf_strerror(nullptr) tells why the last open failed.
        setError(error,
            QStringLiteral("%1 could not be opened: %2").arg(path, QString::fromUtf8(sf_strerror(nullptr))));
        return nullptr;
    }
    // Integer files read as floats in [-1, 1]; float files keep their values as stored.
    sf_command(file, SFC_SET_NORM_FLOAT, nullptr, SF_TRUE);
    return std::make_unique<SndfileReader>(file, info);
}

std::unique_ptr<AudioFileWriter> SndfileAudioFiles::createForWriting(
    const QString& path, double sampleRate, int channels, QString* error)
{
    SF_INFO info {};
    info.samplerate = static_cast<int>(sampleRate);
    info.channels = channels;
    // Only the last suffix counts, in either case: "take.caf.WAV" becomes a WAV file. It is
    // settled before sf_open, so a refused suffix leaves an existing file untouched.
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("caf"))
        info.format = SF_FORMAT_CAF | SF_FORMAT_FLOAT;
    else if (suffix == QLatin1String("wav"))
        info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    else {
        setError(error, QStringLiteral("%1: only .caf and .wav files can be written.").arg(path));
        return nullptr;
    }
    SNDFILE* file = sf_open(QFile::encodeName(path).constData(), SFM_WRITE, &info);
    if (!file) {
        setError(error,
            QStringLiteral("%1 could not be created: %2").arg(path, QString::fromUtf8(sf_strerror(nullptr))));
        return nullptr;
    }
    // The header names the length of the audio. Kept true after every write, a file whose
    // writer is killed holds all it was given, not a header that says it is empty.
    sf_command(file, SFC_SET_UPDATE_HEADER_AUTO, nullptr, SF_TRUE);
    return std::make_unique<SndfileWriter>(file);
}

} // namespace Platform
