#pragma once

#include "StashwellApp/ClipDetailText.h"

#include <QImage>
#include <QUuid>
#include <optional>

class ClipStore;

// What the detail window shows of a clip beyond its row, read from the history off the main
// thread: the start of its text, its whole picture, and whether it may be copied.
struct ClipDetailContent {
    std::optional<ClipDetailText::Shown> text;
    bool imageRead = false;
    std::optional<QImage> image;
    bool canCopy = true;

    // Reads clip `id`; `image`: its picture too. What cannot be read is left out, and the row's
    // own text and picture stand in for it.
    static ClipDetailContent read(const ClipStore& store, const QUuid& id, bool image);
};
