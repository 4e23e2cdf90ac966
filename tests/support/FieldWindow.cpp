/*
 * Runs a Python script as a child process and talks to it over two channels: status lines on its
 * standard output, and a file holding the field's text. waitUntilReady() comes before reading the
 * text, since until then the script may not have written it. The destructor ends a process still
 * running.
 */
#include "support/FieldWindow.h"

#include "support/TestSupport.h"

#include <QFile>
#include <QFileInfo>

namespace {

const QString kPython = QStringLiteral("/usr/bin/python3");

} // namespace

FieldWindow::FieldWindow(const QString& script, const QString& held, const QStringList& arguments,
    const QProcessEnvironment& environment)
    : m_held(held)
{
    // Script errors go to the test's own error output, leaving standard output for the status
    // lines.
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.setProcessEnvironment(environment);
    m_process.start(kPython, QStringList { script, held } + arguments);
}

FieldWindow::~FieldWindow()
{
    end();
}

std::optional<QString> FieldWindow::missingPython()
{
    return QFileInfo(kPython).isExecutable() ? std::nullopt
                                             : std::optional<QString>(QStringLiteral("no /usr/bin/python3"));
}

QByteArray FieldWindow::waitUntilReady(std::chrono::milliseconds limit)
{
    // Polling the focus from the test while a GTK window comes up can hang the accessibility
    // library in the test's process: the window says itself what it gives the desktop.
    QByteArray said;
    TestSupport::waitUntil(
        [&] {
            // Drains every complete line and keeps the last, so earlier output is skipped.
            while (m_process.canReadLine())
                said = m_process.readLine().trimmed();
            return said.startsWith("ready") || said.startsWith("never");
        },
        limit);
    return said;
}

QString FieldWindow::text() const
{
    QFile file(m_held);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

bool FieldWindow::end()
{
    if (m_process.state() == QProcess::NotRunning)
        return true;
    m_process.terminate();
    if (m_process.waitForFinished(10000))
        return true;
    m_process.kill();
    m_process.waitForFinished(5000);
    // False tells the caller that the polite request went unanswered for ten seconds and the
    // process was killed.
    return false;
}
