#pragma once

#include <QString>

// An exclusive advisory lock on one file, held while the object lives. The system releases it
// when the holder dies, so a crashed copy never leaves the history locked.
class ClipStoreOwnership {
public:
    // Throws ClipStoreFailure: storeInUse when another holder has it, a file-system error when the
    // lock file cannot be opened.
    explicit ClipStoreOwnership(const QString& lockFilePath);
    ~ClipStoreOwnership();
    ClipStoreOwnership(const ClipStoreOwnership&) = delete;
    ClipStoreOwnership& operator=(const ClipStoreOwnership&) = delete;

private:
    int m_descriptor = -1;
};
