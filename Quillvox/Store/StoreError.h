#pragma once

#include <QString>

namespace Quillvox {

// A failure of the thought store or the capture journal, as it reaches a caller or the log:
// the sentence to show (`description`) and where it came from (`domain` and `code`, for texts
// that name them).
struct StoreError {
    QString domain;
    int code = 0;
    QString description;

    // A failure of a file operation (folder creation, reading, writing, listing, removal).
    static StoreError file(const QString& description);
    // Data that could not be decoded.
    static StoreError decoding(const QString& description);

    bool operator==(const StoreError&) const = default;
};

} // namespace Quillvox
