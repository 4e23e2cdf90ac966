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
    // The program has told its focus (readFocus found its focused field); until then only the
    // program, and perhaps its window, is known.
    bool focusKnown = false;

    // What is known at once, without asking the program anything: the program `pid`, or the
    // frontmost one when none is given (never this program, nor one that has gone).
    static std::optional<PasteTarget> front(
        Platform::Workspace& workspace, std::optional<qint64> pid = std::nullopt);
    // Asks the program for its focused window and field, the field's kind and the caret. A big
    // window takes the program a while to answer: off the main thread.
    void readFocus(Platform::Accessibility& accessibility);

    // A snapshot of the program `pid`, or of the frontmost program when none is given.
    static std::optional<PasteTarget> capture(Platform::Accessibility& accessibility,
        Platform::Workspace& workspace, std::optional<qint64> pid = std::nullopt);
    static std::optional<Platform::TextRange> range(
        Platform::Accessibility& accessibility, const Platform::ElementRef& element);

    // Same program, same window and same field; a side without a window or a field never matches.
    bool sameEditor(const PasteTarget& other) const;

    // Why the focus is no longer where it was captured, or nothing when it still is:
    // "secure-field", "app-closed", "foreground-app", "window-unavailable", "window-changed",
    // "editor-unavailable", "editor-changed", "selection-unavailable" or "caret-changed".
    std::optional<QString> focusFailure(
        Platform::Accessibility& accessibility, Platform::Workspace& workspace) const;
    // The two halves of it: what the window system answers at once ("secure-field",
    // "app-closed", "foreground-app"), and what the program itself must be asked (the rest).
    std::optional<QString> programFailure(Platform::Workspace& workspace) const;
    std::optional<QString> fieldFailure(Platform::Accessibility& accessibility) const;
};
