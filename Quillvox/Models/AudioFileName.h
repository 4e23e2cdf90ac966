#pragma once

#include <QString>

namespace Quillvox {

// A recording's name as it may be joined to the audio folder: a bare file name (no folder part,
// not "." or "..") with the extension "caf" in any case. Stored names are checked against this
// before any file is opened or removed, so a damaged or hostile record cannot reach outside the
// audio folder.
bool isValidAudioFileName(const QString& name);

} // namespace Quillvox
