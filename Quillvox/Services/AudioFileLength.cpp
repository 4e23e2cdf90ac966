/*
 * Takes an audio file's frame count and sample rate from what libsndfile reports on opening,
 * decoding no samples; an unopenable file gives nullopt.
 */
#include "Quillvox/Services/AudioFileLength.h"

#include <QFile>
#include <sndfile.h>

namespace Quillvox {

std::optional<AudioFileLength> AudioFileLength::read(const QString& path)
{
    SF_INFO info {};
    SNDFILE* file = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
    if (!file)
        return std::nullopt;
    sf_close(file);
    return AudioFileLength { static_cast<qint64>(info.frames), static_cast<double>(info.samplerate) };
}

} // namespace Quillvox
