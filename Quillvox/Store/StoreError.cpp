/*
 * Builds the two general errors; both carry code 1, so the domain is what tells them apart.
 */
#include "Quillvox/Store/StoreError.h"

namespace Quillvox {

StoreError StoreError::file(const QString& description)
{
    return { QStringLiteral("Quillvox.FileError"), 1, description };
}

StoreError StoreError::decoding(const QString& description)
{
    return { QStringLiteral("Quillvox.DecodingError"), 1, description };
}

} // namespace Quillvox
