/*
 * Turns the error of a transcription without text into its sentence and into a StoreError whose
 * code is the enum's integer value.
 */
#include "Quillvox/Store/OutboxCompletionError.h"

namespace Quillvox {

QString message(OutboxCompletionError error)
{
    switch (error) {
    case OutboxCompletionError::emptyResult:
        return QStringLiteral("No speech detected. Audio kept in History.");
    }
    return {};
}

StoreError makeError(OutboxCompletionError error)
{
    return { QStringLiteral("Quillvox.OutboxCompletionError"), static_cast<int>(error), message(error) };
}

} // namespace Quillvox
