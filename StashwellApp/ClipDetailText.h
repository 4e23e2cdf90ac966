#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// The part of a stored text that the clip detail window shows. A clip may hold many megabytes of
// text; laying all of it out would hold the program up for minutes, so the window shows its start
// and says how much more there is.
namespace ClipDetailText {

// The most bytes of a stored text that are decoded and shown.
constexpr qsizetype kShownBytes = 32 * 1024;

struct Shown {
    QString text;
    // Bytes of the stored text after the part shown; 0 when it is shown whole.
    qint64 hiddenBytes = 0;
};

// The start of `data` (UTF-16 little-endian when `utf16`, else UTF-8), at most `limit` bytes of
// it, cut before a character that does not fit whole. Nothing when the part that would be shown
// does not decode.
std::optional<Shown> shown(const QByteArray& data, bool utf16, qsizetype limit = kShownBytes);
// The same from the start of a text of `wholeSize` bytes, read only as far as it is shown: all of
// it when it is no longer than `limit`, else at least its first `limit` bytes. Nothing when it
// holds less.
std::optional<Shown> shown(
    const QByteArray& start, qint64 wholeSize, bool utf16, qsizetype limit = kShownBytes);

// The line under a shortened text, such as "19.9 MB more of this clip is not shown."; empty when
// nothing is hidden.
QString hiddenNote(qint64 hiddenBytes);

} // namespace ClipDetailText
