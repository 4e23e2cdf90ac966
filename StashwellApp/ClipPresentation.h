#pragma once

#include "StashwellApp/ClipContentKind.h"

#include <QImage>
#include <QMetaType>
#include <QString>
#include <optional>

// One chooser row. Rows are identified by `id` (the record's UUID, upper-case with hyphens),
// never compared as a whole.
struct ClipPresentation {
    QString id;
    ClipContentKind kind = ClipContentKind::text;
    // A heading above the text when not empty; the model leaves it empty.
    QString title;
    QString text;
    // The display name of the program the clip came from, or empty.
    QString source;
    QString detail;
    // Absent: the row shows its kind's symbol.
    std::optional<QImage> thumbnail;
    bool isSaved = false;
    bool isAvailable = true;
};

Q_DECLARE_METATYPE(ClipPresentation)
