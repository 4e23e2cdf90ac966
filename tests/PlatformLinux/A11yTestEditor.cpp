// A small program with a text field and a password field, driven by lines on standard input:
//   focus text | focus password | caret N | value      (answers "value <text>")
//   set TEXT                                              (replaces the text field's text; answers "set")
//   where text | where password | where button          (answers "at X Y", the centre)
//   copy TEXT                                             (puts TEXT on the clipboard; answers "copied")
//   button       (answers "button PRESSES PRESSED_NS CLICKS CLICKED_NS": how often the button went
//                 down and was clicked, and when last, on the system's monotonic clock)
//   copy-image W H RRGGBB                                 (puts a W x H picture of one colour on the
//                                                          clipboard; answers "copied")
//   copy-files PATH...                                    (puts the files on the clipboard as a
//                                                          file manager does; answers "copied")
//   pasted       (answers "pasted COUNT GIF_BYTES": how often Ctrl+V reached the text field, and
//                 the size of the GIF the clipboard offered at the last one, 0 for none)
// It prints "ready" once its window is shown.
#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QSocketNotifier>
#include <QUrl>
#include <QVBoxLayout>
#include <QWidget>
#include <chrono>
#include <cstdio>
#include <unistd.h>

namespace {

// On the system's monotonic clock, which the tests read too.
long long monotonicNanoseconds()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Watches the text field for Ctrl+V: a line edit takes no picture, so what a paste brought is
// read from the clipboard as the key arrives.
class PasteWatch final : public QObject {
public:
    int pastes = 0;
    qsizetype gifBytes = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress
            && static_cast<QKeyEvent*>(event)->matches(QKeySequence::Paste)) {
            ++pastes;
            const QMimeData* offered = QApplication::clipboard()->mimeData();
            gifBytes = offered ? offered->data(QStringLiteral("image/gif")).size() : 0;
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Editor under test"));
    auto* layout = new QVBoxLayout(&window);
    auto* text = new QLineEdit(QStringLiteral("Hello world"));
    auto* password = new QLineEdit(QStringLiteral("secret"));
    password->setEchoMode(QLineEdit::Password);
    layout->addWidget(text);
    layout->addWidget(password);
    auto* button = new QPushButton(QStringLiteral("Press"));
    layout->addWidget(button);
    int presses = 0, clicks = 0;
    long long pressedAt = 0, clickedAt = 0;
    QObject::connect(button, &QPushButton::pressed, [&] {
        ++presses;
        pressedAt = monotonicNanoseconds();
    });
    QObject::connect(button, &QPushButton::clicked, [&] {
        ++clicks;
        clickedAt = monotonicNanoseconds();
    });
    PasteWatch pasteWatch;
    text->installEventFilter(&pasteWatch);
    window.resize(400, 160);
    window.show();
    window.activateWindow();
    text->setFocus();
    text->setCursorPosition(6);

    // Lines are split here rather than by a buffered stream: two lines that arrive together must
    // both be answered, and the notifier fires only once for them.
    QByteArray pending;
    auto handle = [&](const QString& command) {
        if (command == QLatin1String("focus text")) {
            window.activateWindow();
            text->setFocus();
        } else if (command == QLatin1String("focus password")) {
            password->setFocus();
        } else if (command.startsWith(QLatin1String("caret "))) {
            text->setCursorPosition(command.mid(6).toInt());
        } else if (command.startsWith(QLatin1String("where "))) {
            const QString which = command.mid(6);
            QWidget* widget = which == QLatin1String("password") ? static_cast<QWidget*>(password)
                : which == QLatin1String("button")               ? static_cast<QWidget*>(button)
                                                                 : static_cast<QWidget*>(text);
            const QPoint centre = widget->mapToGlobal(widget->rect().center());
            std::printf("at %d %d\n", centre.x(), centre.y());
        } else if (command.startsWith(QLatin1String("copy "))) {
            QApplication::clipboard()->setText(command.mid(5));
            std::printf("copied\n");
        } else if (command.startsWith(QLatin1String("copy-files "))) {
            QList<QUrl> urls;
            for (const QString& path : command.mid(11).split(QLatin1Char(' '), Qt::SkipEmptyParts))
                urls.append(QUrl::fromLocalFile(path));
            auto* data = new QMimeData;
            data->setUrls(urls);
            QApplication::clipboard()->setMimeData(data);
            std::printf("copied\n");
        } else if (command.startsWith(QLatin1String("copy-image "))) {
            const QStringList parts = command.mid(11).split(QLatin1Char(' '));
            QImage picture(parts.value(0).toInt(), parts.value(1).toInt(), QImage::Format_RGB32);
            picture.fill(QColor(QLatin1Char('#') + parts.value(2)));
            QApplication::clipboard()->setImage(picture);
            std::printf("copied\n");
        } else if (command.startsWith(QLatin1String("set "))) {
            text->setText(command.mid(4));
            std::printf("set\n");
        } else if (command == QLatin1String("button")) {
            std::printf("button %d %lld %d %lld\n", presses, pressedAt, clicks, clickedAt);
        } else if (command == QLatin1String("pasted")) {
            std::printf("pasted %d %lld\n", pasteWatch.pastes, static_cast<long long>(pasteWatch.gifBytes));
        } else if (command == QLatin1String("value")) {
            std::printf("value %s\n", text->text().toUtf8().constData());
        }
        std::fflush(stdout);
    };
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char chunk[4096];
        const ssize_t got = ::read(STDIN_FILENO, chunk, sizeof chunk);
        if (got <= 0) {
            input.setEnabled(false);
            app.quit();
            return;
        }
        pending.append(chunk, got);
        for (qsizetype end = pending.indexOf('\n'); end >= 0; end = pending.indexOf('\n')) {
            const QString command = QString::fromUtf8(pending.left(end));
            pending.remove(0, end + 1);
            handle(command);
        }
    });
    std::printf("ready\n");
    std::fflush(stdout);
    return app.exec();
}
