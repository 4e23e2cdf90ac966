#pragma once

#include <QHash>
#include <QRectF>
#include <QString>

// The frames the chooser's rows report, by row id, in the chooser's own coordinates. Each row
// reports itself; the chooser combines the reports and hands the result to the controller for
// hit-testing the held pointer.
namespace ClipRowFramesKey {

using Value = QHash<QString, QRectF>;

inline Value defaultValue()
{
    return {};
}

// A later report of the same row replaces the earlier frame; every other entry stays.
inline void reduce(Value& value, const Value& nextValue)
{
    for (auto it = nextValue.constBegin(); it != nextValue.constEnd(); ++it)
        value.insert(it.key(), it.value());
}

} // namespace ClipRowFramesKey
