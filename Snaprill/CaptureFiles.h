#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <variant>

namespace Snaprill {

// Names and writes a saved capture: "Snaprill 2024-05-01 at 14.03.07 1A2B3C4D.png" in the chosen
// folder, a new file every time (an existing file of that name is never replaced). The file gets
// the user's usual permissions: the picture folder is theirs to share.
class CaptureFiles {
public:
    CaptureFiles() = delete;

    enum class Failure { noFolder, exists, writeFailed };

    static QString fileName(const QDateTime& now);
    // The new file's path, or why it was not written (a partly written file is removed). Blocks:
    // off the main thread.
    static std::variant<QString, Failure> save(
        const QByteArray& png, const QString& folder, const QDateTime& now);
    // Removes what saves cut short by the program's end left in the folder: hidden temporaries
    // of our own pictures only. Answers how many. Blocks: off the main thread.
    static int removeTemporaries(const QString& folder);
};

} // namespace Snaprill
