#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace Platform {

// Every data folder of the family is owner-only (0700) and every data file 0600.

// Creates `path` 0700, with its missing parents. Parents that other programs share (the home
// folder, the standard data, configuration and cache folders and the folders above them) are
// created as the system creates folders and are never made private; the folders below them are
// ours and get 0700. An existing folder of ours loses any access for others; access of its owner
// is left as it is. Answers an error text with the system's reason, or nothing on success.
std::optional<QString> ensurePrivateFolder(const QString& path);

// Writes `data` to `path` as a whole: a reader, or the next start after a crash or a power loss,
// sees the old file or the new one, never a mix and never a short file. The parent folder is
// created as ensurePrivateFolder does and the file is 0600. Every write, the flush to the disk
// and the replacement are checked; on any failure (a full disk, a refused permission) the old
// file is left as it was and the answer is an error text with the system's reason.
std::optional<QString> writeFileAtomically(const QString& path, const QByteArray& data);

// Reads a whole file; nothing when it is missing or unreadable (the error text says which).
std::optional<QByteArray> readWholeFile(const QString& path, QString* error = nullptr);

} // namespace Platform
