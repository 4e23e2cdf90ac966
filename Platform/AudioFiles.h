#pragma once

#include <QString>
#include <QtGlobal>
#include <memory>

namespace Platform {

// What an audio file holds: its rate, its channels and its length in frames.
struct AudioFileFormat {
    double sampleRate = 0;
    int channels = 0;
    qint64 frames = 0;
};

// An audio file opened for reading. Samples come as 32-bit floats, interleaved by channel,
// whatever the file stores.
class AudioFileReader {
public:
    virtual ~AudioFileReader() = default;
    virtual AudioFileFormat format() const = 0;
    // The frame the next read starts at.
    virtual qint64 position() const = 0;
    virtual bool seek(qint64 frame) = 0;
    // Reads up to `frames` frames into `interleaved` (room for frames × channels floats).
    // Answers the frames read (0 at the end) or -1 with the reason in `error`.
    virtual qint64 read(float* interleaved, qint64 frames, QString* error = nullptr) = 0;
};

// An audio file being written: 32-bit float samples, interleaved by channel. The container
// follows the file's extension (".caf" or ".wav"). After each write the file reads back whole,
// so a writer that dies before close() leaves every frame it was given.
class AudioFileWriter {
public:
    virtual ~AudioFileWriter() = default;
    virtual bool write(const float* interleaved, qint64 frames, QString* error = nullptr) = 0;
    // Finishes the file; also done by the destructor.
    virtual void close() = 0;
};

// The door to reading and writing audio files.
class AudioFiles {
public:
    virtual ~AudioFiles() = default;
    virtual std::unique_ptr<AudioFileReader> openForReading(const QString& path, QString* error = nullptr)
        = 0;
    virtual std::unique_ptr<AudioFileWriter> createForWriting(
        const QString& path, double sampleRate, int channels, QString* error = nullptr)
        = 0;
};

} // namespace Platform
