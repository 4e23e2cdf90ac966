#pragma once

#include <QUrl>
#include <optional>

// Whether one file of a file clip is still where it was copied from.
struct ClipFileAvailability {
    // Absent when the clip's bytes are not a file URL.
    std::optional<QUrl> url;
    bool isAvailable = false;
    bool isDirectory = false;

    bool operator==(const ClipFileAvailability&) const = default;
};
