#pragma once

#include <QString>

// A size as file listings show it: decimal units, "Zero KB" for nothing, whole bytes and
// kilobytes, one decimal for megabytes and two from gigabytes on, trailing zeros dropped.
QString clipByteCountText(qint64 bytes);
