#pragma once
// The text of a field as its user reads it. A rich-text field (an editable web page's section,
// an office document) holds each of its paragraphs as one embedded-object character, whose text
// is that child's own; its caret is the child's. Read flat, such a field gives the whole of its
// words and the caret among them, as a plain text field does. Runs on the accessibility queue.
#include "Platform/Accessibility.h"

#include <QString>
#include <atspi/atspi.h>
#include <optional>

namespace Platform::AtSpiTree {

struct FlatText {
    // A field with more embedded objects than this, or nested deeper, is not read at all: each
    // one is a question to its program.
    static constexpr int kMaxObjects = 256;
    static constexpr int kMaxDepth = 8;

    QString text;
    // The selection or caret in `text`, in UTF-16 units; none when the field has none.
    std::optional<TextRange> selection;

    // Nothing when the object has no text, or holds more than the limits allow. The selection is
    // asked for only when wanted: each object's costs two more questions to its program.
    static std::optional<FlatText> read(AtspiAccessible* object, bool withSelection);
};

// The object's own selection or caret in its own text, in UTF-16 units; none without one.
std::optional<TextRange> ownSelection(AtspiAccessible* object, const QString& text);

} // namespace Platform::AtSpiTree
