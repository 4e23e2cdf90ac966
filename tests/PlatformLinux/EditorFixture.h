#pragma once

#include "Platform/Workspace.h"

#include <QPointF>
#include <QProcess>
#include <QString>

#include <optional>

// The small editor program (a text field, a password field and a button) that the desktop
// tests type into, driven through its standard input. It needs nothing of the test framework, so
// that the benchmarks can drive it too.
class EditorUnderTest {
public:
    ~EditorUnderTest();
    // Starts the editor and waits until its window is in front and in its place; answers what went
    // wrong, if anything.
    // `arguments` go to the editor ("--widgets N").
    std::optional<QString> start(Platform::Workspace& workspace, const QStringList& arguments = {});
    qint64 pid() const { return m_pid; }
    void send(const char* line);
    // Sends a command and answers its one-line reply (empty when none came).
    QByteArray ask(const char* line);
    QString value();
    // The centre of "text", "password", "button" or "area" in global coordinates.
    QPointF where(const char* widget);

private:
    QProcess m_process;
    qint64 m_pid = 0;
};
