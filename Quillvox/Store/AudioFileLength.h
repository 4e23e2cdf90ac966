#pragma once

#include <QString>
#include <optional>

namespace Quillvox {

// How much audio a recording holds, as its file header tells.
struct AudioFileLength {
    qint64 frames = 0;
    double sampleRate = 0;

    // Seconds of audio; 0 when the rate is not above 0.
    double seconds() const { return sampleRate > 0 ? static_cast<double>(frames) / sampleRate : 0; }

    // Nothing when the file does not open as audio for reading.
    static std::optional<AudioFileLength> read(const QString& path);

    // As read(), for a recording whose writer may have died before finishing it: when the
    // header of a ".caf" file names less audio than the file holds, the header is first brought
    // up to the whole frames on disk, so that every later reader gets them too.
    static std::optional<AudioFileLength> recover(const QString& path);
};

} // namespace Quillvox
