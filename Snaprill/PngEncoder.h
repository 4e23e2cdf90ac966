#pragma once

#include <QByteArray>
#include <QImage>

namespace Snaprill {

// Encodes a capture as PNG quickly: the rows are filtered and deflated in strips on several
// threads at once (each strip primed with the end of the one before, so the picture compresses
// as one stream would), at zlib's fastest level, and stored as it is where it would not shrink
// (photos, noise). An opaque picture is written as RGB, one with
// transparency as RGBA. Blocks: off the main thread.
namespace PngEncoder {

// Empty when the picture is empty or zlib fails. `threads` 0: as many as the machine has,
// at most 8.
QByteArray encode(const QImage& image, int threads = 0);

} // namespace PngEncoder

} // namespace Snaprill
