/*
 * Gives a thought store error its readable text and packs that text, with a domain string and the
 * numeric code, into a StoreError.
 */
#include "Quillvox/Store/ThoughtStoreError.h"

namespace Quillvox {

QString message(ThoughtStoreError error)
{
    switch (error) {
    case ThoughtStoreError::thoughtNotFound:
        return QStringLiteral("The thought could not be found.");
    }
    return {};
}

StoreError makeError(ThoughtStoreError error)
{
    return { QStringLiteral("Quillvox.ThoughtStoreError"), static_cast<int>(error), message(error) };
}

} // namespace Quillvox
