/*
 * Compares two capture states by case first, then by just the payload that case uses.
 */
#include "Quillvox/Models/CaptureState.h"

namespace Quillvox {

bool CaptureState::operator==(const CaptureState& other) const
{
    if (kind != other.kind)
        return false;
    switch (kind) {
    case Case::recording:
        return startDate == other.startDate;
    case Case::failed:
        return message == other.message;
    case Case::idle:
    case Case::arming:
    case Case::saving:
        return true;
    }
    // Reached only when `kind` holds a value outside the enumerators.
    return true;
}

} // namespace Quillvox
