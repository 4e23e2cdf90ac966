/*
 * Gathers a clip's details in three separate steps: the start of its text, its picture when asked
 * for, and whether it may be copied. Each step catches store failures on its own, so one that
 * fails leaves its fields as they were and the next still runs. The result is a plain value that
 * the caller owns.
 */
#include "StashwellApp/ClipDetailContent.h"

#include "StashwellCore/ClipStore.h"
#include "StashwellCore/ClipStoreError.h"

#include <algorithm>
#include <functional>

namespace {

const QString kUtf8Text = QStringLiteral("public.utf8-plain-text");
const QString kUtf16Text = QStringLiteral("public.utf16-plain-text");
const QString kReactionReference = QStringLiteral("com.larkwen.stashwell.reaction-reference");
const QString kImageTypes[] = { QStringLiteral("com.compuserve.gif"), QStringLiteral("public.png"),
    QStringLiteral("public.tiff"), QStringLiteral("public.jpeg") };

// The order is that of the stored items and their representations, not of the wanted types. The
// pointer leads into `snapshot`, so it must not outlive it.
const ClipRepresentation* firstOf(
    const ClipSnapshot& snapshot, const std::function<bool(const QString&)>& wanted)
{
    for (const ClipItem& item : snapshot.items) {
        for (const ClipRepresentation& representation : item.representations) {
            if (wanted(representation.type))
                return &representation;
        }
    }
    return nullptr;
}

} // namespace

ClipDetailContent ClipDetailContent::read(const ClipStore& store, const QUuid& id, bool image)
{
    ClipDetailContent content;
    try {
        // Only what the window shows is read: a text of megabytes is not loaded to show its start.
        if (const auto text = store.loadStart(id, { kUtf8Text, kUtf16Text }, ClipDetailText::kShownBytes))
            content.text = ClipDetailText::shown(text->start, text->byteCount, text->type == kUtf16Text);
    } catch (const ClipStoreFailure&) {
        // The row's own text stands in for text that cannot be read.
    }
    if (image) {
        try {
            const ClipSnapshot snapshot = store.loadSnapshot(id);
            if (const ClipRepresentation* picture = firstOf(snapshot, [](const QString& type) {
                    return std::find(std::begin(kImageTypes), std::end(kImageTypes), type)
                        != std::end(kImageTypes);
                })) {
                // Set before decoding: a picture that was found but does not decode leaves this
                // true and `image` empty, unlike a clip with no picture.
                content.imageRead = true;
                const QImage decoded = QImage::fromData(picture->data);
                if (!decoded.isNull())
                    content.image = decoded;
            }
        } catch (const ClipStoreFailure&) {
            // And the row's own picture for a picture that cannot be read.
        }
    }
    try {
        for (const ClipRecord& record : store.records()) {
            if (record.id != id)
                continue;
            for (const ClipStoredItem& stored : record.items) {
                // One reference in any item turns this false, and the `&&` keeps it false for the
                // representations that follow.
                for (const ClipBlobReference& representation : stored.representations)
                    content.canCopy = content.canCopy && representation.type != kReactionReference;
            }
        }
    } catch (const ClipStoreFailure&) {
    }
    return content;
}
