/*
 * Declares the thought store's own error codes and their conversion to StoreError.
 */
#pragma once

#include "Quillvox/Store/StoreError.h"

#include <QString>

namespace Quillvox {

enum class ThoughtStoreError {
    thoughtNotFound,
};

QString message(ThoughtStoreError error);
StoreError makeError(ThoughtStoreError error);

} // namespace Quillvox
