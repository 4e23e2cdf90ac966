#pragma once

#include "support/PrivateDisplay.h"

#include <QImage>
#include <QProcessEnvironment>
#include <QRect>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

class ProgramUnderTest;

// A display the test drives: the shared test desktop (with its compositing manager) or a private
// one without any. Programs started with `environment()` show there; `xdotool` drives it.
class TestDesktop {
public:
    static std::unique_ptr<TestDesktop> shared();
    static std::unique_ptr<TestDesktop> withoutCompositor();

    std::optional<QString> missing() const { return m_missing; }
    QString name() const { return m_name; }
    bool compositing() const { return m_compositing; }
    QProcessEnvironment environment() const;
    QImage grab() const;
    // Runs xdotool on this display; answers its output, or nothing when it failed.
    std::optional<QString> xdotool(const QStringList& arguments) const;
    // The name of the window that has the keyboard focus.
    QString activeWindowName() const;
    // The frame of the visible window named exactly `title`, if there is one.
    std::optional<QRect> windowFrame(const QString& title) const;
    // The names of the visible windows, bottom to top as the window manager stacks them.
    QStringList stackingOrder() const;
    // Asks the window manager to close the window named `title`, as its close box does.
    bool closeWindow(const QString& title) const;
    // The window named `title` with 30 points of the screen around it, once it holds still (two
    // grabs a fifth of a second apart are the same but for a blinking caret), saved as `path`;
    // empty when it never did.
    QImage settledShot(const QString& title, const QString& path) const;
    // Presses `keys` until the window named `title` has the keyboard and the program's log says
    // `shown` (a program may not have taken its keys in its first moments).
    bool openWith(
        const QString& keys, ProgramUnderTest& program, const QString& shown, const QString& title) const;
    // Runs `work` with this display as the process's own DISPLAY, for objects that take theirs
    // from it when made.
    template <typename Work> auto onThisDisplay(Work&& work) const
    {
        const QByteArray before = qgetenv("DISPLAY");
        qputenv("DISPLAY", m_name.toLatin1());
        struct Restore {
            QByteArray value;
            ~Restore() { qputenv("DISPLAY", value); }
        } restore { before };
        return work();
    }

private:
    std::optional<QString> m_missing;
    QString m_name;
    bool m_compositing = true;
    std::unique_ptr<TestSupport::PrivateDisplay> m_private;
};
