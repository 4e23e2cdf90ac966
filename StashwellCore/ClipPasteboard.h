#pragma once

#include "Platform/Pasteboard.h"
#include "StashwellCore/ClipPasteboardError.h"
#include "StashwellCore/ClipSnapshot.h"
#include "StashwellCore/ClipStoreConfiguration.h"

#include <QDateTime>
#include <QSet>
#include <optional>

// Capture reads any source that offers a change count, the advertised types, the per-item types
// and one item's data of one type: the system pasteboard, or a scripted one in tests.
using ClipPasteboardSource = Platform::Pasteboard;

// Reading the pasteboard into a snapshot, and writing one back.
namespace ClipPasteboard {

// The current content as a snapshot of its supported types; nothing when it is not to be
// recorded (a marker type, an excluded source, no items, an item without a supported type).
// Throws ClipPasteboardFailure. Runs on the capture worker, never two at a time.
std::optional<ClipSnapshot> snapshot(ClipPasteboardSource& source,
    const std::optional<QString>& sourceBundleID, const QSet<QString>& excludedBundleIDs, qint64 maximumBytes,
    const QDateTime& capturedAt);

// The same with the configuration's exclusions and size limit. The desktop has no per-program
// clipboard permission, so there is nothing to check before reading.
std::optional<ClipSnapshot> read(ClipPasteboardSource& board, const std::optional<QString>& sourceBundleID,
    const ClipStoreConfiguration& configuration, const QDateTime& now);

// Puts a snapshot on the board, each item marked as the clipboard program's own write so that
// capture skips it. False, with the board untouched, for no items, more than 128, an empty item or
// an unsupported type.
bool write(const ClipSnapshot& snapshot, ClipPasteboardSource& board);

} // namespace ClipPasteboard
