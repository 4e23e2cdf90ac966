// A program with one window painted with the test pattern, to be captured and clicked. It says
// on stdout where its window's pixels are and every mouse event it receives:
//   ready X Y W H / press X Y BUTTON / release X Y BUTTON / drag X Y
// (window coordinates, except "ready", which gives the window's place on the screen).
#include "Pattern.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QRasterWindow>
#include <QTimer>
#include <cstdio>

namespace {

class PatternWindow final : public QRasterWindow {
protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.drawImage(0, 0, patternImage(size()));
    }
    void exposeEvent(QExposeEvent* event) override
    {
        QRasterWindow::exposeEvent(event);
        if (isExposed() && !m_announced) {
            // Once the window manager has placed it and its pixels are on screen.
            m_announced = true;
            QTimer::singleShot(200, this, [this] {
                const QPoint at = mapToGlobal(QPoint(0, 0));
                say("ready %d %d %d %d", at.x(), at.y(), width(), height());
            });
        }
    }
    void mousePressEvent(QMouseEvent* event) override
    {
        say("press %d %d %d", int(event->position().x()), int(event->position().y()), int(event->button()));
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        say("release %d %d %d", int(event->position().x()), int(event->position().y()), int(event->button()));
    }
    void mouseMoveEvent(QMouseEvent* event) override
    {
        if (event->buttons() != Qt::NoButton)
            say("drag %d %d", int(event->position().x()), int(event->position().y()));
    }

private:
    template <typename... Args> static void say(const char* format, Args... args)
    {
        std::printf(format, args...);
        std::printf("\n");
        std::fflush(stdout);
    }
    bool m_announced = false;
};

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    PatternWindow window;
    window.setTitle(QStringLiteral("Snaprill pattern"));
    window.setGeometry(args.size() >= 5 ? QRect(args[1].toInt(), args[2].toInt(), args[3].toInt(), args[4].toInt())
                                         : QRect(100, 100, 480, 360));
    window.show();
    return app.exec();
}
