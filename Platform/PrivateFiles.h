#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace Platform {

// Every data folder of the family is owner-only (0700) and every data file 0600.

// Creates `path` and its missing parents 0700; an existing folder is tightened to 0700.
// Answers an error text, or nothing on success.
std::optional<QString> ensurePrivateFolder(const QString& path);

// Writes `data` to `path` as a whole: a reader sees the old file or the new one, never a mix.
// The parent folder is created 0700 and the file is 0600. Answers an error text on failure, in
// which case the old file is left as it was.
std::optional<QString> writeFileAtomically(const QString& path, const QByteArray& data);

// The same for a file the user placed in a folder of their own (an exported report): the file is
// 0600, and the folder, which must exist, is left as it is.
std::optional<QString> writeFileAtomicallyInFolder(const QString& path, const QByteArray& data);

// Reads a whole file; nothing when it is missing or unreadable (the error text says which).
std::optional<QByteArray> readWholeFile(const QString& path, QString* error = nullptr);

} // namespace Platform
