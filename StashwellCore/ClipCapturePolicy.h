#pragma once

#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

// Which pasteboard types the clipboard history records, and which marker types keep a copy out
// of it altogether. Capture applies it, and the store applies it again when recording, so that
// snapshots built elsewhere obey it too.
namespace ClipCapturePolicy {

// Added to every item the clipboard program writes, so its own writes are never recorded.
inline const QString ownWriteType = QStringLiteral("com.larkwen.stashwell.write");

// A pasteboard carrying any of these (concealed, transient, generated content) is not recorded.
const QStringList& ignoredTypes();
// Only these types are read and stored, in ascending order.
const QStringList& supportedTypes();

bool isIgnored(const QString& type);
bool isSupported(const QString& type);

bool shouldIgnore(const QSet<QString>& types, const std::optional<QString>& sourceBundleID,
    const QSet<QString>& excludedBundleIDs);

} // namespace ClipCapturePolicy
