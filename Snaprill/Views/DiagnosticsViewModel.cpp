/*
 * Keeps the recording switch in step with the log and takes one report export at a time from
 * question to outcome. exportReport() asks for a file, write() takes the report's text on the main
 * thread and hands it to the file queue, and the result is posted back to the main thread to set
 * the message. The callbacks hold guarded pointers, so an answer that comes after this object has
 * gone is dropped.
 */
#include "Snaprill/Views/DiagnosticsViewModel.h"

#include "Platform/MainThread.h"
#include "Platform/PrivateFiles.h"
#include "Platform/SerialQueue.h"
#include "Snaprill/DiagnosticLog.h"
#include "Snaprill/ReportFileDialog.h"

#include <QLoggingCategory>
#include <QPointer>

Q_LOGGING_CATEGORY(lcDiagnostics, "dev.larkwen.snaprill.diagnostics", QtInfoMsg)

namespace Snaprill {

DiagnosticsViewModel::DiagnosticsViewModel(Parts parts, QObject* parent)
    : QObject(parent)
    , m_log(parts.log)
    , m_dialog(parts.dialog)
    , m_files(parts.files)
    , m_recording(parts.log.enabled())
{
}

void DiagnosticsViewModel::appear()
{
    if (m_recording == m_log.enabled())
        return;
    // Set directly, not through setRecording(), which would write the state back to the log.
    m_recording = m_log.enabled();
    emit recordingChanged();
}

void DiagnosticsViewModel::setRecording(bool recording)
{
    if (recording == m_recording)
        return;
    m_recording = recording;
    m_log.setEnabled(recording);
    emit recordingChanged();
}

void DiagnosticsViewModel::exportReport()
{
    if (!m_recording || m_exporting)
        return;
    // Each way out of the export has to lower this again, or every later export would be refused
    // above.
    setExporting(true);
    QPointer<DiagnosticsViewModel> self(this);
    m_dialog.chooseReportFile(QLatin1String(kProposedFileName), this, [self](std::optional<QString> path) {
        if (!self)
            return;
        // Giving up leaves the message of an earlier export as it was.
        if (!path || path->isEmpty()) {
            self->setExporting(false);
            return;
        }
        self->write(*path);
    });
}

void DiagnosticsViewModel::write(const QString& path)
{
    // The report as it stands when the user confirms.
    const QByteArray report = m_log.exportReport().toUtf8();
    // The file queue only carries this pointer along; it is tested and used back on the main
    // thread. The path and the report are copied into the task, which therefore needs nothing from
    // this object.
    QPointer<DiagnosticsViewModel> self(this);
    m_files.post([self, path, report] {
        const std::optional<QString> failure = Platform::writeFileAtomicallyInFolder(path, report);
        Platform::postToMain([self, failure] {
            if (!self)
                return;
            if (failure)
                qCInfo(lcDiagnostics).noquote() << "The report was not saved:" << *failure;
            // The message is set before exporting is lowered, so that whoever reacts to the end of
            // the export finds its outcome. The same outcome twice running emits no second
            // messageChanged().
            self->setMessage(failure ? QStringLiteral("Couldn't save the report. Try another location.")
                                     : QStringLiteral("Saved. Share it only if you choose."));
            self->setExporting(false);
        });
    });
}

void DiagnosticsViewModel::setMessage(const QString& message)
{
    if (message == m_message)
        return;
    m_message = message;
    emit messageChanged();
}

void DiagnosticsViewModel::setExporting(bool exporting)
{
    if (exporting == m_exporting)
        return;
    m_exporting = exporting;
    emit exportingChanged();
}

} // namespace Snaprill
