#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <chrono>
#include <optional>

// A window with a text field made by one of the tests' scripts (a GTK text view, LibreOffice
// Writer): the script writes what the field holds to a file at every change, so that a test reads
// what reached the field through the window's own toolkit, and says "ready" with what the field
// gives the desktop once it is shown and focused. Ended with the test.
class FieldWindow {
public:
    // Starts `/usr/bin/python3 script held arguments…`; `held` is where the field's text goes.
    FieldWindow(const QString& script, const QString& held, const QStringList& arguments = {},
        const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment());
    ~FieldWindow();
    FieldWindow(const FieldWindow&) = delete;
    FieldWindow& operator=(const FieldWindow&) = delete;

    // Why such a window cannot be made here, if it cannot.
    static std::optional<QString> missingPython();

    // The window's "ready …" line (or its last word if it gave up), waiting up to `limit`; empty
    // when it said nothing in time.
    QByteArray waitUntilReady(std::chrono::milliseconds limit);
    // What the field holds now.
    QString text() const;
    bool end();

private:
    QProcess m_process;
    QString m_held;
};
