#include "Quillvox/Models/AudioFileName.h"

namespace Quillvox {

bool isValidAudioFileName(const QString& name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    if (name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) || name.contains(QChar(0)))
        return false;
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0) // ".caf" alone is a hidden name without an extension
        return false;
    return name.mid(dot + 1).compare(QLatin1String("caf"), Qt::CaseInsensitive) == 0;
}

} // namespace Quillvox
