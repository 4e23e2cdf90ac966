// A program with one window painted with the test pattern, to be captured and clicked. It says
// on stdout where its window's pixels are and every mouse event it receives:
//   ready X Y W H / press X Y BUTTON / release X Y BUTTON / drag X Y
// (window coordinates, except "ready", which gives the window's place on the screen).
//   snaprill_pattern_window X Y W H [pattern|plain|white|noise]
// A width of 0 fills the screen; "plain" paints one colour, "white" white, "noise" random pixels (the hardest
// picture to compress).
#include "Pattern.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QRandomGenerator>
#include <QRasterWindow>
#include <QTimer>
#include <cstdio>

namespace {

class PatternWindow final : public QRasterWindow {
public:
    QString mode = QStringLiteral("pattern");

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        if (mode == QLatin1String("plain")) {
            painter.fillRect(QRect(QPoint(0, 0), size()), QColor(52, 101, 164));
        } else if (mode == QLatin1String("white")) {
            painter.fillRect(QRect(QPoint(0, 0), size()), Qt::white);
        } else if (mode == QLatin1String("noise")) {
            if (m_noise.size() != size()) {
                m_noise = QImage(size(), QImage::Format_RGB32);
                QRandomGenerator random(7);
                for (int y = 0; y < m_noise.height(); ++y) {
                    auto* line = reinterpret_cast<quint32*>(m_noise.scanLine(y));
                    for (int x = 0; x < m_noise.width(); ++x)
                        line[x] = 0xff000000u | random.generate();
                }
            }
            painter.drawImage(0, 0, m_noise);
        } else {
            painter.drawImage(0, 0, patternImage(size()));
        }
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
    QImage m_noise;
};

} // namespace

int main(int argc, char** argv)
{
    // Every motion is reported as it came: Qt otherwise folds motions that arrive together (as
    // they do when a held press is given back with what the user did meanwhile) into the last.
    QGuiApplication::setAttribute(Qt::AA_CompressHighFrequencyEvents, false);
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    PatternWindow window;
    window.setTitle(QStringLiteral("Snaprill pattern"));
    if (args.size() >= 6)
        window.mode = args[5];
    const QRect geometry = args.size() >= 5
        ? QRect(args[1].toInt(), args[2].toInt(), args[3].toInt(), args[4].toInt())
        : QRect(100, 100, 480, 360);
    if (geometry.width() == 0) {
        window.showFullScreen();
    } else {
        window.setGeometry(geometry);
        window.show();
    }
    return app.exec();
}
