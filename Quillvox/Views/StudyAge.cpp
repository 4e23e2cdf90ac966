/*
 * Labels elapsed time in whole minutes, hours or days, each division rounding down: 90 minutes
 * gives "1h ago", and a future date gives "Just now".
 */
#include "Quillvox/Views/StudyAge.h"

namespace Quillvox {

QString studyAge(const QDateTime& date, const QDateTime& now)
{
    const qint64 minutes = date.secsTo(now) / 60;
    if (minutes < 1)
        return QStringLiteral("Just now");
    if (minutes <= 59)
        return QString::number(minutes) + QStringLiteral("m ago");
    if (minutes <= 1439)
        return QString::number(minutes / 60) + QStringLiteral("h ago");
    return QString::number(minutes / 1440) + QStringLiteral("d ago");
}

} // namespace Quillvox
