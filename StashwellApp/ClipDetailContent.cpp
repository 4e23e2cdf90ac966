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
        const ClipSnapshot snapshot = store.loadSnapshot(id);
        if (const ClipRepresentation* text
            = firstOf(snapshot, [](const QString& type) { return type == kUtf8Text || type == kUtf16Text; }))
            content.text = ClipDetailText::shown(text->data, text->type == kUtf16Text);
        if (image) {
            if (const ClipRepresentation* picture = firstOf(snapshot, [](const QString& type) {
                    return std::find(std::begin(kImageTypes), std::end(kImageTypes), type)
                        != std::end(kImageTypes);
                })) {
                content.imageRead = true;
                const QImage decoded = QImage::fromData(picture->data);
                if (!decoded.isNull())
                    content.image = decoded;
            }
        }
    } catch (const ClipStoreFailure&) {
        // The row's own text and picture stand in for content that cannot be read.
    }
    try {
        for (const ClipRecord& record : store.records()) {
            if (record.id != id)
                continue;
            for (const ClipStoredItem& stored : record.items) {
                for (const ClipBlobReference& representation : stored.representations)
                    content.canCopy = content.canCopy && representation.type != kReactionReference;
            }
        }
    } catch (const ClipStoreFailure&) {
    }
    return content;
}
