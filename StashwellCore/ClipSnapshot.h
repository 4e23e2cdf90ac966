#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <optional>
#include <vector>

// The in-memory copy of a pasteboard state. Capture produces these, the history store consumes
// and rebuilds them, and the controller writes them back to the pasteboard on paste.

// One pasteboard type of one item, with its bytes exactly as the pasteboard gave them.
struct ClipRepresentation {
    QString type;
    QByteArray data;

    bool operator==(const ClipRepresentation&) const = default;
};

// One pasteboard item; the order of its representations is part of its content.
struct ClipItem {
    std::vector<ClipRepresentation> representations;

    bool operator==(const ClipItem&) const = default;
};

// One pasteboard state: items in pasteboard order, when it was read and from which program.
struct ClipSnapshot {
    std::vector<ClipItem> items;
    QDateTime capturedAt;
    std::optional<QString> sourceBundleID;

    bool operator==(const ClipSnapshot&) const = default;
};
