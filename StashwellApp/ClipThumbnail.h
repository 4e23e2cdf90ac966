#pragma once

#include "StashwellCore/ClipSnapshot.h"

#include <QByteArray>
#include <QImage>

// Row thumbnails from clipboard images. The bytes come from whatever program filled the
// clipboard, so an image is measured from its header before anything is decoded and the
// decoder may allocate only a bounded amount.
namespace ClipThumbnail {

// The longer side of a thumbnail; smaller images keep their size.
constexpr int maximumPixelSize = 240;
// Images that declare more pixels than this (8192 × 8192) are not decoded at all.
constexpr qint64 maximumSourcePixels = 8192LL * 8192LL;
// What the decoder may allocate for one image, in megabytes (8192 × 8192 at 32 bits fits).
constexpr int allocationLimitMegabytes = 272;

// The thumbnail of the first image in `data`, or a null image when it cannot or may not be
// decoded. `applyOrientation` turns the picture as its orientation tag says.
QImage decode(const QByteArray& data, bool applyOrientation);

// The first GIF, PNG, TIFF or JPEG representation, item by item and in order within each.
const ClipRepresentation* imageRepresentation(const ClipSnapshot& snapshot);

} // namespace ClipThumbnail
