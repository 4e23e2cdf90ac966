#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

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

// A file and the bytes it is to hold.
struct FileContent {
    QString path;
    QByteArray data;
};

// Writes `newFiles`, then replaces `path` with `data` as writeFileAtomically does, so that `path`
// never names one of them before it is whole on the disk, its name too: for a file that lists
// others (payloads named after their bytes). Each new file takes its name as soon as it is
// written; then every flush that may wait for the disk side by side does (the new files, their
// folders and `data`'s temporary), and only then is `path` replaced and its folder flushed. The
// whole costs about two flushes of the disk, whatever the number of files. Meant for names that
// nothing refers to yet: until the flush, a crash may leave one of them short. Folders are made as
// ensurePrivateFolder does and every file is 0600. On failure `path` is left as it was, the new
// files already in place stay there (the caller knows their names), and the answer says why.
std::optional<QString> writeFilesThenReplace(
    const std::vector<FileContent>& newFiles, const QString& path, const QByteArray& data);

// Who may read a file written into a folder of the user's own.
enum class FileAccess {
    ownerOnly, // 0600: a report that may hold private details
    usual, // what the user's umask gives every new file: a picture in their own folder
};
// What happens to a file already at the path once the new one is complete.
enum class Existing { replace, keep };

// The same for a file the user placed in a folder of their own (an exported report, a saved
// screenshot): the folder, which must exist, is left as it is. With Existing::keep a file that
// is at the path when the new one is complete stays, and the write fails ("already exists").
std::optional<QString> writeFileAtomicallyInFolder(const QString& path, const QByteArray& data,
    FileAccess access = FileAccess::ownerOnly, Existing existing = Existing::replace);

// Whether `name` is a temporary file that writeFileAtomically leaves behind when the writer is
// killed: "." + the target's name + "." + six random characters.
bool isAtomicWriteTemporary(const QString& name);

// Removes the temporaries that killed writes left in `folder` (not below it), when
// `targetMatches` accepts the name of the file each was meant to become (all when not given).
// Only regular files are removed, and only those untouched for `minimumAgeSeconds`: a
// folder that other running programs write into may hold the temporary of a write in progress.
// Answers how many were removed.
int removeAtomicWriteTemporaries(const QString& folder, int minimumAgeSeconds = 0,
    const std::function<bool(const QString&)>& targetMatches = {});

// Reads a whole stored file of at most `maximumBytes`. Anything but a regular file (a FIFO, a
// device, a folder, a link to one of those) is refused without waiting on it, and so is a file
// larger than the limit, before reading and while reading; the file itself is left as it is.
// Nothing on failure, with an error text that names the file; `missing` tells a file that is not
// there (nor a link at its path) from one that was refused.
std::optional<QByteArray> readWholeFile(
    const QString& path, qint64 maximumBytes, QString* error = nullptr, bool* missing = nullptr);

} // namespace Platform
