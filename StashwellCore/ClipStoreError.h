#pragma once

#include <QString>
#include <exception>
#include <optional>
#include <string>

// The history store's own error cases; each has one sentence the status line shows.
enum class ClipStoreError {
    invalidSnapshot,
    snapshotTooLarge,
    storageFull,
    unsupportedVersion,
    corruptStore,
    missingRecord,
    corruptBlob,
    unsupportedAsset,
    assetChanged,
    // Another running copy holds the history; two writers would destroy each other's clips.
    storeInUse,
};

QString message(ClipStoreError error);

// What a store operation throws: one of the cases above, or a file-system failure whose own
// text passes through unchanged.
class ClipStoreFailure : public std::exception {
public:
    explicit ClipStoreFailure(ClipStoreError error);
    // A file-system failure described by the system's text.
    static ClipStoreFailure fileSystem(const QString& text);

    const std::optional<ClipStoreError>& error() const { return m_error; }
    const QString& message() const { return m_message; }
    const char* what() const noexcept override { return m_what.c_str(); }

private:
    ClipStoreFailure(std::optional<ClipStoreError> error, QString message);
    std::optional<ClipStoreError> m_error;
    QString m_message;
    std::string m_what;
};
