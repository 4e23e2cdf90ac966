#pragma once

#include <QDateTime>
#include <QString>

namespace Quillvox {

// How long ago a thought was made, as the panel shows it: "Just now", "5m ago", "3h ago", "2d ago".
QString studyAge(const QDateTime& date, const QDateTime& now = QDateTime::currentDateTimeUtc());

} // namespace Quillvox
