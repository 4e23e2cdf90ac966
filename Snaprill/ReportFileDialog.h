#pragma once

#include <QString>
#include <functional>
#include <optional>

class QObject;

namespace Snaprill {

// Where the user wants a report saved. The question answers later, on the main thread, exactly
// once: the chosen file, or nothing when the user cancels or `owner` goes away first (the
// question goes away with it). It never runs an event loop of its own.
class ReportFileDialog {
public:
    virtual ~ReportFileDialog() = default;
    virtual void chooseReportFile(
        const QString& proposedName, QObject* owner, std::function<void(std::optional<QString>)> done)
        = 0;
};

} // namespace Snaprill
