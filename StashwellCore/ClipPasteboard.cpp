#include "StashwellCore/ClipPasteboard.h"

#include "StashwellCore/ClipCapturePolicy.h"

#include <algorithm>

namespace ClipPasteboard {

std::optional<ClipSnapshot> snapshot(ClipPasteboardSource& source,
    const std::optional<QString>& sourceBundleID, const QSet<QString>& excludedBundleIDs, qint64 maximumBytes,
    const QDateTime& capturedAt)
{
    const qint64 startCount = source.changeCount();
    // The marker checks come before any item data is asked for.
    if (ClipCapturePolicy::shouldIgnore(source.types(), sourceBundleID, excludedBundleIDs))
        return std::nullopt;
    const std::vector<QStringList> itemTypes = source.itemTypes();
    if (itemTypes.size() > 128)
        throw ClipPasteboardFailure(ClipPasteboardError::invalidItems);
    QSet<QString> allTypes;
    for (const QStringList& types : itemTypes)
        allTypes.unite(QSet<QString>(types.begin(), types.end()));
    if (ClipCapturePolicy::shouldIgnore(allTypes, sourceBundleID, excludedBundleIDs))
        return std::nullopt;
    if (itemTypes.empty())
        return std::nullopt;

    const qint64 budget = std::max<qint64>(0, maximumBytes);
    qint64 total = 0;
    ClipSnapshot result { {}, capturedAt, sourceBundleID };
    for (std::size_t index = 0; index < itemTypes.size(); ++index) {
        QStringList chosen;
        for (const QString& type : itemTypes[index]) {
            if (ClipCapturePolicy::isSupported(type) && !chosen.contains(type))
                chosen.append(type);
        }
        std::sort(chosen.begin(), chosen.end());
        if (chosen.isEmpty())
            return std::nullopt;
        ClipItem item;
        for (const QString& type : chosen) {
            if (source.changeCount() != startCount)
                throw ClipPasteboardFailure(ClipPasteboardError::changedDuringRead);
            // The source stops reading as soon as the value passes what is left of the budget.
            const qint64 left = budget - total;
            Platform::PasteboardData data = source.data(static_cast<int>(index), type, left);
            if (data.status == Platform::PasteboardData::Status::missing)
                throw ClipPasteboardFailure(ClipPasteboardError::unavailableRepresentation);
            if (data.status == Platform::PasteboardData::Status::tooLarge || data.bytes.size() > left)
                throw ClipPasteboardFailure(ClipPasteboardError::oversized);
            total += data.bytes.size();
            item.representations.push_back({ type, std::move(data.bytes) });
        }
        result.items.push_back(std::move(item));
    }
    if (source.changeCount() != startCount)
        throw ClipPasteboardFailure(ClipPasteboardError::changedDuringRead);
    return result;
}

std::optional<ClipSnapshot> read(ClipPasteboardSource& board, const std::optional<QString>& sourceBundleID,
    const ClipStoreConfiguration& configuration, const QDateTime& now)
{
    return snapshot(
        board, sourceBundleID, configuration.excludedBundleIDs, configuration.maximumSnapshotBytes, now);
}

bool write(const ClipSnapshot& snapshot, ClipPasteboardSource& board)
{
    if (snapshot.items.empty() || snapshot.items.size() > 128)
        return false;
    std::vector<Platform::PasteboardItem> items;
    for (const ClipItem& item : snapshot.items) {
        if (item.representations.empty())
            return false;
        Platform::PasteboardItem written;
        for (const ClipRepresentation& representation : item.representations) {
            if (!ClipCapturePolicy::isSupported(representation.type))
                return false;
            written.representations.emplace_back(representation.type, representation.data);
        }
        written.representations.emplace_back(ClipCapturePolicy::ownWriteType, QByteArray("1"));
        written.representations.emplace_back(
            QStringLiteral("org.nspasteboard.source"), snapshot.sourceBundleID.value_or(QString()).toUtf8());
        items.push_back(std::move(written));
    }
    board.clearContents();
    return board.writeItems(items);
}

} // namespace ClipPasteboard
