#pragma once

#include "Quillvox/Store/StoreError.h"

#include <QString>

namespace Quillvox {

// The failure of a final transcription that produced no text.
enum class OutboxCompletionError {
    emptyResult,
};

QString message(OutboxCompletionError error);
StoreError makeError(OutboxCompletionError error);

} // namespace Quillvox
