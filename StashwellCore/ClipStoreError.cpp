/*
 * Turns the store's error cases into sentences for the user and builds the exception that carries
 * them. A failure made from a case holds both the case and its sentence; one made by fileSystem
 * holds only text, so callers must check error() before reading a case.
 */
#include "StashwellCore/ClipStoreError.h"

QString message(ClipStoreError error)
{
    // There is no default label, so a compiler can warn when a new case lacks its sentence. The
    // empty string below is reached only by a value outside the enumeration.
    switch (error) {
    case ClipStoreError::invalidSnapshot:
        return QStringLiteral("This clipboard item has no supported content.");
    case ClipStoreError::snapshotTooLarge:
        return QStringLiteral("This clipboard item is too large to keep.");
    case ClipStoreError::storageFull:
        return QStringLiteral("Saved clips have filled the storage limit. Remove a saved clip to make room.");
    case ClipStoreError::unsupportedVersion:
        return QStringLiteral("This history was created by a newer Stashwell.");
    case ClipStoreError::corruptStore:
        return QStringLiteral("Stashwell could not read its history. The existing files were kept.");
    case ClipStoreError::missingRecord:
        return QStringLiteral("This clip is no longer in history.");
    case ClipStoreError::corruptBlob:
        return QStringLiteral("This clip's stored content is missing or damaged.");
    case ClipStoreError::unsupportedAsset:
        return QStringLiteral("Only regular files can be saved as assets. Folders, apps and symbolic links "
                              "are not supported.");
    case ClipStoreError::assetChanged:
        return QStringLiteral("The source file changed while it was being saved. Try again.");
    case ClipStoreError::storeInUse:
        return QStringLiteral("Another copy of Stashwell is using this history. Quit it and try again.");
    }
    return {};
}

// The leading :: is needed: inside the class, the member message() hides the free function.
ClipStoreFailure::ClipStoreFailure(ClipStoreError error)
    : ClipStoreFailure(error, ::message(error))
{
}

// m_what is built from the member, since the parameter has been moved from by then. This relies on
// m_message being declared before m_what.
ClipStoreFailure::ClipStoreFailure(std::optional<ClipStoreError> error, QString message)
    : m_error(error)
    , m_message(std::move(message))
    , m_what(m_message.toStdString())
{
}

ClipStoreFailure ClipStoreFailure::fileSystem(const QString& text)
{
    return ClipStoreFailure(std::nullopt, text);
}
