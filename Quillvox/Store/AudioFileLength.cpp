#include "Quillvox/Store/AudioFileLength.h"

#include <QFile>
#include <QLoggingCategory>
#include <QtEndian>
#include <sndfile.h>
#include <unistd.h>

namespace Quillvox {

namespace {

Q_LOGGING_CATEGORY(lcAudioLength, "com.larkwen.quillvox.recording", QtInfoMsg)

constexpr qint64 kChunkHeader = 12; // type and a 64-bit size
constexpr qint64 kEditCount = 4; // the data chunk starts with an edit count

// Where the data chunk's size is, what it says, what the file really holds after it and how
// many bytes one frame takes; nothing for a file that is not a plain PCM ".caf" file.
struct CafData {
    qint64 sizeOffset = 0;
    qint64 storedSize = 0;
    qint64 availableSize = 0;
    qint64 bytesPerFrame = 0;
};

std::optional<CafData> findCafData(QFile& file)
{
    const qint64 length = file.size();
    const QByteArray head = file.read(8);
    if (head.size() != 8 || !head.startsWith("caff"))
        return std::nullopt;
    CafData found;
    qint64 at = 8;
    while (at + kChunkHeader <= length) {
        if (!file.seek(at))
            return std::nullopt;
        const QByteArray header = file.read(kChunkHeader);
        if (header.size() != kChunkHeader)
            return std::nullopt;
        const QByteArray type = header.left(4);
        const qint64 size = qFromBigEndian<qint64>(header.constData() + 4);
        if (type == "desc") {
            const QByteArray desc = file.read(32);
            if (desc.size() != 32 || desc.mid(8, 4) != "lpcm")
                return std::nullopt;
            const quint32 bytesPerPacket = qFromBigEndian<quint32>(desc.constData() + 16);
            const quint32 framesPerPacket = qFromBigEndian<quint32>(desc.constData() + 20);
            if (bytesPerPacket == 0 || framesPerPacket != 1)
                return std::nullopt;
            found.bytesPerFrame = bytesPerPacket;
        } else if (type == "data") {
            if (found.bytesPerFrame == 0)
                return std::nullopt;
            found.sizeOffset = at + 4;
            found.storedSize = size;
            found.availableSize = length - (at + kChunkHeader);
            return found;
        }
        // Chunks before the audio always have their size; an absurd one means damage.
        if (size < 0 || size > length - at - kChunkHeader)
            return std::nullopt;
        at += kChunkHeader + size;
    }
    return std::nullopt;
}

// Brings the data chunk's size up to the whole frames on disk. A size of -1 already means "up to
// the end of the file", and a header that names more than the file holds is left for the reader
// to judge.
void bringHeaderUpToData(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        return;
    const auto data = findCafData(file);
    if (!data || data->storedSize == -1 || data->availableSize < kEditCount)
        return;
    const qint64 frames = (data->availableSize - kEditCount) / data->bytesPerFrame;
    const qint64 wanted = kEditCount + frames * data->bytesPerFrame;
    if (data->storedSize >= wanted)
        return;
    char size[8];
    qToBigEndian<qint64>(wanted, size);
    if (!file.seek(data->sizeOffset) || file.write(size, sizeof size) != qint64(sizeof size) || !file.flush())
        return;
    // The thought that will point at this audio is written next; the header must outlast a power
    // loss as surely as that.
    ::fsync(file.handle());
    qCInfo(lcAudioLength).noquote()
        << QStringLiteral("Recovered %1 frames of an unfinished recording in %2").arg(frames).arg(path);
}

} // namespace

std::optional<AudioFileLength> AudioFileLength::read(const QString& path)
{
    SF_INFO info {};
    SNDFILE* file = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
    if (!file)
        return std::nullopt;
    sf_close(file);
    return AudioFileLength { static_cast<qint64>(info.frames), static_cast<double>(info.samplerate) };
}

std::optional<AudioFileLength> AudioFileLength::recover(const QString& path)
{
    bringHeaderUpToData(path);
    return read(path);
}

} // namespace Quillvox
