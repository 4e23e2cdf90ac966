/*
 * Turns image bytes into a picture of thumbnail size, and finds such bytes in a snapshot. In
 * decode() the declared size decides whether to refuse, shrink or read as is, and each failure
 * comes back as a null image.
 */
#include "StashwellApp/ClipThumbnail.h"

#include <QBuffer>
#include <QImageReader>
#include <QLoggingCategory>

namespace {
Q_LOGGING_CATEGORY(lcThumbnails, "dev.larkwen.stashwell.thumbnails", QtInfoMsg)
}

namespace ClipThumbnail {

QImage decode(const QByteArray& data, bool applyOrientation)
{
    if (data.isEmpty())
        return {};
    QBuffer buffer;
    buffer.setData(data);
    if (!buffer.open(QIODevice::ReadOnly))
        return {};
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    reader.setAllocationLimit(allocationLimitMegabytes);
    reader.setAutoTransform(applyOrientation);
    const QSize declared = reader.size();
    // A format that cannot tell its size before decoding is refused here too.
    if (!declared.isValid() || declared.isEmpty())
        return {};
    // Widened before multiplying: 65536 × 65536 would overflow an int.
    if (qint64(declared.width()) * qint64(declared.height()) > maximumSourcePixels) {
        qCDebug(lcThumbnails) << "Not decoding an image that declares" << declared.width() << "×"
                              << declared.height() << "pixels";
        return {};
    }
    if (declared.width() > maximumPixelSize || declared.height() > maximumPixelSize) {
        // 4800 × 1200 becomes 240 × 60. A 10000 × 10 strip would round down to 240 × 0, so each
        // side is kept at 1 or more.
        QSize scaled = declared.scaled(maximumPixelSize, maximumPixelSize, Qt::KeepAspectRatio);
        scaled = scaled.expandedTo(QSize(1, 1));
        reader.setScaledSize(scaled);
    }
    QImage image = reader.read();
    if (image.isNull())
        qCDebug(lcThumbnails) << "Could not decode a clipboard image:" << reader.errorString();
    return image;
}

// The result points into the snapshot and is valid only while that lives unchanged; null means no
// match.
const ClipRepresentation* imageRepresentation(const ClipSnapshot& snapshot)
{
    static const QStringList types { QStringLiteral("com.compuserve.gif"), QStringLiteral("public.png"),
        QStringLiteral("public.tiff"), QStringLiteral("public.jpeg") };
    for (const ClipItem& item : snapshot.items) {
        for (const ClipRepresentation& representation : item.representations) {
            if (types.contains(representation.type))
                return &representation;
        }
    }
    return nullptr;
}

} // namespace ClipThumbnail
