/*
 * Runs the editor as a child process and talks to it in lines over its standard input and output.
 * `start` has to succeed before anything else is asked. Questions pass through `ask`, which sends
 * the command and reads one line back; commands without a reply use `send` alone, and the caller
 * waits for their effect.
 */
#include "EditorFixture.h"

#include <QCoreApplication>
#include <QTest>

EditorUnderTest::~EditorUnderTest()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    // End of input makes the editor quit by itself. It is killed only after three seconds, and the
    // second wait then collects it.
    m_process.closeWriteChannel();
    if (!m_process.waitForFinished(3000))
        m_process.kill();
    m_process.waitForFinished(3000);
}

std::optional<QString> EditorUnderTest::start(Platform::Workspace& workspace, const QStringList& arguments)
{
    // Beside the program that drives it: the desktop tests and the dictation benchmark both do.
    m_process.start(QCoreApplication::applicationDirPath() + QStringLiteral("/a11y_test_editor"), arguments);
    if (!m_process.waitForReadyRead(10000) || !m_process.readLine().startsWith("ready"))
        return QStringLiteral("the editor did not start");
    m_pid = m_process.processId();
    if (!QTest::qWaitFor([&] { return workspace.frontmostProcess() == m_pid; }, 10000))
        return QStringLiteral("the editor's window never became active");
    // The window manager may still move the window after showing it: its places count once the
    // editor's window is the one under them.
    if (!QTest::qWaitFor(
            [&] {
                const QPointF button = where("button");
                const auto top = workspace.topWindowAt(button);
                return !button.isNull() && top && top->pid == m_pid;
            },
            10000))
        return QStringLiteral("the editor's window never settled on top");
    return std::nullopt;
}

void EditorUnderTest::send(const char* line)
{
    m_process.write(line);
    m_process.write("\n");
    m_process.waitForBytesWritten(1000);
}

QByteArray EditorUnderTest::ask(const char* line)
{
    // Replies nobody read would otherwise be taken for this one, such as the "set" left behind by
    // a plain `send`.
    m_process.readAll();
    send(line);
    if (!m_process.waitForReadyRead(5000))
        return {};
    return m_process.readLine().trimmed();
}

// Cuts off "value ", six characters. An empty field and a missing reply both give an empty string.
QString EditorUnderTest::value() { return QString::fromUtf8(ask("value")).mid(6); }

QPointF EditorUnderTest::where(const char* widget)
{
    const QList<QByteArray> parts = ask(QByteArray("where ").append(widget).constData()).split(' ');
    // "at 120 45" splits into three parts; a missing reply does not, and gives the null point that
    // `start` checks for.
    return parts.size() == 3 ? QPointF(parts[1].toDouble(), parts[2].toDouble()) : QPointF();
}
