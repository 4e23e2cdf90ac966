#pragma once

#include <QUrl>
#include <optional>

// Whether one file of a file clip is still where it was copied from.
struct ClipFileAvailability {
    // Absent when the clip's bytes are not a file URL.
    std::optional<QUrl> url;
    bool isAvailable = false;
    bool isDirectory = false;

    // Looks at what is at `url` now. Only the path's status is asked for: the file is never
    // opened, so a pipe or a device there answers at once like any other file.
    static ClipFileAvailability of(const std::optional<QUrl>& url);

    bool operator==(const ClipFileAvailability&) const = default;
};
