#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace Platform {
class SerialQueue;
}

namespace Snaprill {

class DiagnosticLog;
class ReportFileDialog;

// The diagnostics window's state over the program's log: the recording switch, which mirrors
// the log when the window appears and drives it afterwards, and the export of the report to a
// file the user picks (written off the main thread, private to the user, replacing what was
// there), whose outcome is the `message` under the button.
class DiagnosticsViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The program makes the diagnostics window's view model.")
    Q_PROPERTY(bool recording READ recording WRITE setRecording NOTIFY recordingChanged)
    Q_PROPERTY(QString message READ message NOTIFY messageChanged)
    Q_PROPERTY(bool exporting READ exporting NOTIFY exportingChanged)

public:
    static constexpr const char* kProposedFileName = "Snaprill-diagnostics.txt";

    struct Parts {
        DiagnosticLog& log;
        ReportFileDialog& dialog;
        // Where report files are written.
        Platform::SerialQueue& files;
    };

    explicit DiagnosticsViewModel(Parts parts, QObject* parent = nullptr);

    bool recording() const { return m_recording; }
    // The switch: turning it on starts the log's clock at zero, turning it off empties the log.
    void setRecording(bool recording);
    const QString& message() const { return m_message; }
    // A file is being asked for or written.
    bool exporting() const { return m_exporting; }

    // The window appears: the switch shows the log as it is, and the log is left alone.
    Q_INVOKABLE void appear();
    // "Export report…": asks for a file, then writes the report there.
    Q_INVOKABLE void exportReport();

signals:
    void recordingChanged();
    void messageChanged();
    void exportingChanged();

private:
    void setMessage(const QString& message);
    void setExporting(bool exporting);
    void write(const QString& path);

    DiagnosticLog& m_log;
    ReportFileDialog& m_dialog;
    Platform::SerialQueue& m_files;
    bool m_recording = false;
    bool m_exporting = false;
    QString m_message;
};

} // namespace Snaprill
