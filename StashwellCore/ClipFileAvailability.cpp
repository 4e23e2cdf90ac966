#include "StashwellCore/ClipFileAvailability.h"

#include <QFileInfo>

ClipFileAvailability ClipFileAvailability::of(const std::optional<QUrl>& url)
{
    if (!url)
        return {};
    const QFileInfo info(url->toLocalFile());
    const bool exists = info.exists();
    return { url, exists, exists && info.isDir() };
}
