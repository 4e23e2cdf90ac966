#pragma once

#include <QByteArray>
#include <QString>
#include <functional>

// Reading a user's file to keep a copy of it in the store.
namespace ClipAssetFile {

// The bytes of a regular file, read without following a symbolic link at the path and without
// blocking on a FIFO or device. Throws ClipStoreFailure: unsupportedAsset (a link, folder, FIFO,
// device or unopenable path), snapshotTooLarge (more than `maximumBytes`, before or while reading),
// assetChanged (a read error, or the file's size or modification time changed during the read).
// `afterChunk`, when given, runs after each chunk with the bytes read so far.
QByteArray readRegularFile(
    const QString& path, qint64 maximumBytes, const std::function<void(qint64)>& afterChunk = {});

} // namespace ClipAssetFile
