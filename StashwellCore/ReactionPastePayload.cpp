/*
 * Checks that bytes form a complete GIF within fixed limits and wraps accepted ones for the
 * clipboard. rawGIF() relies on validate(), which tests length and signature before giflib pulls
 * the same buffer through a read callback, driven by walk(). Nothing is written or kept between
 * calls.
 */
#include "StashwellCore/ReactionPastePayload.h"

#include <cstring>
#include <gif_lib.h>

namespace {

struct MemorySource {
    const QByteArray* data;
    qsizetype offset;
};

int readFromMemory(GifFileType* gif, GifByteType* into, int wanted)
{
    auto* source = static_cast<MemorySource*>(gif->UserData);
    const qsizetype available = source->data->size() - source->offset;
    // Clamps the request to what is left: with 10 bytes remaining, a request for 256 copies and
    // returns 10. giflib treats such a short count as a read error, which is how a truncated file
    // fails.
    const int count = static_cast<int>(std::min<qsizetype>(std::max(wanted, 0), available));
    std::memcpy(into, source->data->constData() + source->offset, static_cast<size_t>(count));
    source->offset += count;
    return count;
}

// Lets unique_ptr close the handle on every return path. The close error is dropped because the
// result is already decided by then.
struct GifCloser {
    void operator()(GifFileType* gif) const
    {
        int error = 0;
        DGifCloseFile(gif, &error);
    }
};

bool sizeAllowed(qint64 width, qint64 height)
{
    // The sides are tested first, so the product is at most 8192 * 8192 and cannot overflow. 8192
    // by 2048 hits the pixel limit exactly and passes; 8192 by 2049 fails.
    return width >= 1 && width <= ReactionPastePayload::maximumSide && height >= 1
        && height <= ReactionPastePayload::maximumSide
        && width * height <= ReactionPastePayload::maximumPixels;
}

// Walks the stream record by record, reading image data as raw code blocks (never decoding
// them), until the trailer. Anything cut short or malformed is a failure.
bool walk(GifFileType* gif)
{
    // A decoder composites every frame onto the logical screen, so that canvas is held to the
    // same bounds as the frames (a zero side means the file leaves it to the frames).
    if (gif->SWidth > ReactionPastePayload::maximumSide || gif->SHeight > ReactionPastePayload::maximumSide
        || qint64(gif->SWidth) * gif->SHeight > ReactionPastePayload::maximumPixels)
        return false;

    int frames = 0;
    for (;;) {
        GifRecordType record = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif, &record) != GIF_OK)
            return false;
        switch (record) {
        case IMAGE_DESC_RECORD_TYPE: {
            if (DGifGetImageDesc(gif) != GIF_OK)
                return false;
            // Counts before the size check, so frame 1,001 ends the walk whatever its dimensions.
            if (++frames > ReactionPastePayload::maximumFrames)
                return false;
            if (!sizeAllowed(gif->Image.Width, gif->Image.Height))
                return false;
            int codeSize = 0;
            GifByteType* block = nullptr;
            if (DGifGetCode(gif, &codeSize, &block) != GIF_OK)
                return false;
            // giflib sets the block to null at the end of the image data. The loop must get there,
            // or the next record type would be read from the middle of this frame.
            while (block) {
                if (DGifGetCodeNext(gif, &block) != GIF_OK)
                    return false;
            }
            break;
        }
        case EXTENSION_RECORD_TYPE: {
            int code = 0;
            GifByteType* extension = nullptr;
            if (DGifGetExtension(gif, &code, &extension) != GIF_OK)
                return false;
            // Extensions are chained the same way and must also be drained; their content is
            // ignored.
            while (extension) {
                if (DGifGetExtensionNext(gif, &extension) != GIF_OK)
                    return false;
            }
            break;
        }
        case TERMINATE_RECORD_TYPE:
            // The trailer is the only way to succeed, and a stream without a single frame still
            // fails.
            return frames >= 1;
        default:
            return false;
        }
    }
}

} // namespace

bool ReactionPastePayload::validate(const QByteArray& data)
{
    if (data.isEmpty() || data.size() > maximumBytes)
        return false;
    if (!data.startsWith("GIF87a") && !data.startsWith("GIF89a"))
        return false;
    // giflib keeps this address as UserData, so the source must outlive the handle; declared
    // first, it is destroyed last.
    MemorySource source { &data, 0 };
    int error = 0;
    // Opening already reads the header and screen descriptor through the callback, so a file cut
    // short there gives null.
    std::unique_ptr<GifFileType, GifCloser> gif(DGifOpen(&source, readFromMemory, &error));
    if (!gif)
        return false;
    return walk(gif.get());
}

std::variant<ReactionPastePayload, ReactionPastePayload::PayloadError> ReactionPastePayload::rawGIF(
    const QByteArray& data, const QDateTime& capturedAt)
{
    if (!validate(data))
        return PayloadError::invalidGIF;
    // QByteArray shares its buffer, so the payload holds the download without copying its bytes.
    return ReactionPastePayload { gifType(), data, capturedAt, reactionSourceBundleID() };
}

ClipSnapshot ReactionPastePayload::snapshot() const
{
    return ClipSnapshot { { ClipItem { { ClipRepresentation { type, data } } } }, capturedAt, sourceBundleID };
}
