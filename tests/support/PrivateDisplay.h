#pragma once

#include <QColor>
#include <QImage>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <memory>
#include <optional>

namespace TestSupport {

// A second X display of the test's own (Xvfb with openbox, with or without the xcompmgr
// compositing manager), for checking how a program looks on a desktop unlike the shared one.
// Programs started with `environment()` draw there; `grab()` reads its whole screen back.
// Everything it started ends with it.
class PrivateDisplay {
public:
    enum class Compositor { None, Xcompmgr };

    explicit PrivateDisplay(Compositor compositor, QSize size = QSize(1280, 800));
    ~PrivateDisplay();
    PrivateDisplay(const PrivateDisplay&) = delete;
    PrivateDisplay& operator=(const PrivateDisplay&) = delete;

    // The reason it could not start, or nothing when it runs.
    std::optional<QString> missing() const { return m_missing; }
    // ":N"
    QString name() const { return m_name; }
    // The caller's environment with DISPLAY pointing here.
    QProcessEnvironment environment() const;
    // The root window's pixels, or a null image.
    QImage grab() const;
    // Paints the bare desktop in one colour (what shows where no window is, without a
    // compositing manager).
    bool setBackground(const QColor& colour);
    // Starts or stops the compositing manager; answers once the screen's manager is as asked.
    bool setCompositor(bool running);

private:
    std::optional<QString> m_missing;
    QString m_name;
    QTemporaryDir m_dir;
    std::unique_ptr<QProcess> m_server;
    std::unique_ptr<QProcess> m_windowManager;
    std::unique_ptr<QProcess> m_compositor;
};

// The whole screen of display `name` (":N"), or a null image.
QImage grabDisplay(const QString& name);

// The pixels of `image` that show black (every channel within a few steps of zero) with black on
// all four sides: what a window shows where it has drawn nothing without a compositing manager.
// An anti-aliased edge may have a black pixel here and there; an undrawn area has an inside.
// `where`, when given, is set to one of them.
int blackInside(const QImage& image, QPoint* where = nullptr);

} // namespace TestSupport
