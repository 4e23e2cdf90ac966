#pragma once

#include "Quillvox/Store/StoreError.h"
#include "Quillvox/Store/StoreResult.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

namespace Quillvox {

// The file operations of the thought store and its capture journal, in one replaceable place:
// folders are owner-only, files are written whole and owner-only. Tests derive from it to make
// one operation fail the way a full or refusing disk would.
class StoreFileManager {
public:
    struct Properties {
        bool isRegularFile = false;
        bool isSymbolicLink = false;
        qint64 size = 0;
    };

    virtual ~StoreFileManager() = default;

    // Creates the folder with its missing parents; an existing folder is no error.
    virtual std::optional<StoreError> createFolder(const QString& path);
    virtual bool fileExists(const QString& path) const;
    virtual StoreResult<QByteArray> read(const QString& path);
    // A reader sees the old content or the new one, never a mix.
    virtual std::optional<StoreError> writeAtomically(const QString& path, const QByteArray& data);
    virtual std::optional<StoreError> remove(const QString& path);
    // The names of the folder's immediate entries, hidden ones included.
    virtual StoreResult<QStringList> contents(const QString& folder);
    // The entry's own properties; a symbolic link is not followed.
    virtual StoreResult<Properties> properties(const QString& path);
};

} // namespace Quillvox
