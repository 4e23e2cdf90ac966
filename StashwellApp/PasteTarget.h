#pragma once

#include "Platform/Accessibility.h"
#include "Platform/Workspace.h"

#include <optional>

// Where a chosen clip should land: the program, its focused window and field, and the caret,
// as they were when the chooser opened.
struct PasteTarget {
    qint64 pid = 0;
    Platform::ElementRef element;
    bool secure = false;
    Platform::ElementRef window;
    std::optional<Platform::TextRange> selection;

    // A snapshot of the program `pid`, or of the frontmost program when none is given.
    static std::optional<PasteTarget> capture(Platform::Accessibility& accessibility,
                                              Platform::Workspace& workspace,
                                              std::optional<qint64> pid = std::nullopt);
    static std::optional<Platform::TextRange> range(Platform::Accessibility& accessibility,
                                                    const Platform::ElementRef& element);

    // Same program, same window and same field; a side without a window or a field never matches.
    bool sameEditor(const PasteTarget& other) const;

    // Why the focus is no longer where it was captured, or nothing when it still is:
    // "secure-field", "app-closed", "foreground-app", "window-changed", "editor-unavailable",
    // "editor-changed", "selection-unavailable" or "caret-changed".
    std::optional<QString> focusFailure(Platform::Accessibility& accessibility,
                                        Platform::Workspace& workspace) const;
};
