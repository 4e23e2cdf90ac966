#pragma once

#include "StashwellCore/ClipKind.h"
#include "StashwellCore/ClipSnapshot.h"

#include <QString>
#include <QUrl>
#include <vector>

// The pure rules by which the history judges a snapshot's content: its canonical form, its
// fingerprint, its kind and its preview text. None of them touches the store.
namespace ClipContent {

// Supported types only, sorted by type, each once per item, 1 to 128 items, more than 0 and at
// most `maximumBytes` in all. Throws ClipStoreFailure (invalidSnapshot, snapshotTooLarge).
ClipSnapshot normalize(const ClipSnapshot& snapshot, qint64 maximumBytes);

// SHA-256 over counts, types and payloads; capture time and source are not part of it.
QString fingerprint(const std::vector<ClipItem>& items);

ClipKind kind(const std::vector<ClipItem>& items);

// One line per item, at most 4000 characters in all.
QString preview(const std::vector<ClipItem>& items);

// The first `count` user-perceived characters of `text`.
QString leadingCharacters(const QString& text, int count);

// The name a file URL shows: its last path component, also for a folder's URL ending in "/".
QString fileName(const QUrl& url);

} // namespace ClipContent
