// A dictation on a desktop without a compositing manager, where every pixel of a window is opaque
// and whatever a window has not drawn yet shows black: the screen around the recorder is read
// back continuously from the release of the shortcut until the thought has flown to the recall
// tab, and no frame may hold a black shape.
#include "QuillvoxProcessFixture.h"
#include "SpokenPhraseFixture.h"
#include "support/PrivateDisplay.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QProcess>
#include <atomic>
#include <functional>
#include <mutex>
#include <thread>
#include <xcb/xcb.h>

using namespace std::chrono_literals;
using Quillvox::Thought;
using Quillvox::ThoughtState;

namespace {

const QColor kDesktop(0x50, 0x70, 0x90);

void save(const QImage& image, const QString& name)
{
    const QString folder = QStringLiteral(TOVREN_TEST_OUTPUT);
    QDir().mkpath(folder);
    image.save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
}

// Points the programs this test starts (xdotool among them) at another display while it lives.
class DisplayForHelpers {
public:
    explicit DisplayForHelpers(const QString& display)
        : m_old(qgetenv("DISPLAY"))
    {
        qputenv("DISPLAY", display.toLatin1());
    }
    ~DisplayForHelpers() { qputenv("DISPLAY", m_old); }

private:
    QByteArray m_old;
};

// Reads one rectangle of a display's screen as fast as the server answers, on a thread of its
// own, and keeps the frame with the most black pixels.
class FrameWatch {
public:
    FrameWatch(const QString& display, QRect area)
        : m_area(area)
    {
        m_connection = xcb_connect(display.toLatin1().constData(), nullptr);
        m_thread = std::thread([this] { run(); });
    }
    ~FrameWatch() { stop(); }
    void stop()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        if (m_connection) {
            xcb_disconnect(m_connection);
            m_connection = nullptr;
        }
    }
    int frames() const { return m_frames; }
    int worstBlack() const { return m_worstBlack; }
    QImage worst() const
    {
        std::lock_guard lock(m_mutex);
        return m_worst;
    }
    // The windows under the worst frame's black area as it was read, to say whose it was.
    QString worstWindows() const
    {
        std::lock_guard lock(m_mutex);
        return m_worstWindows;
    }

private:
    void run()
    {
        if (xcb_connection_has_error(m_connection))
            return;
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
        while (!m_stop) {
            auto* reply = xcb_get_image_reply(m_connection,
                xcb_get_image(m_connection, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root, int16_t(m_area.x()),
                    int16_t(m_area.y()), uint16_t(m_area.width()), uint16_t(m_area.height()), ~0u),
                nullptr);
            if (reply && reply->depth == 24) {
                const QImage image
                    = QImage(xcb_get_image_data(reply), m_area.width(), m_area.height(), QImage::Format_RGB32)
                          .copy();
                QPoint where;
                const int black = TestSupport::blackInside(image, &where);
                ++m_frames;
                if (black > m_worstBlack || m_worst.isNull()) {
                    const QString windows
                        = black > 0 ? windowsAt(screen->root, where + m_area.topLeft()) : QString();
                    std::lock_guard lock(m_mutex);
                    m_worstBlack = black;
                    m_worst = image;
                    m_worstWindows = windows;
                }
            }
            std::free(reply);
        }
    }

    // The mapped windows that hold `point` (top-level frames and their children), with their
    // names, geometry and depth.
    QString windowsAt(xcb_window_t root, QPoint point)
    {
        QString found;
        std::function<void(xcb_window_t, QPoint)> visit = [&](xcb_window_t parent, QPoint origin) {
            auto* tree = xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, parent), nullptr);
            if (!tree)
                return;
            const xcb_window_t* children = xcb_query_tree_children(tree);
            for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
                auto* attributes = xcb_get_window_attributes_reply(
                    m_connection, xcb_get_window_attributes(m_connection, children[i]), nullptr);
                auto* geometry = xcb_get_geometry_reply(
                    m_connection, xcb_get_geometry(m_connection, children[i]), nullptr);
                if (attributes && geometry && attributes->map_state == XCB_MAP_STATE_VIEWABLE) {
                    const QRect rect(
                        origin + QPoint(geometry->x, geometry->y), QSize(geometry->width, geometry->height));
                    if (rect.contains(point)) {
                        auto* name = xcb_get_property_reply(m_connection,
                            xcb_get_property(
                                m_connection, 0, children[i], XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 0, 64),
                            nullptr);
                        const QString title = name
                            ? QString::fromLatin1(static_cast<const char*>(xcb_get_property_value(name)),
                                xcb_get_property_value_length(name))
                            : QString();
                        std::free(name);
                        found += QStringLiteral("0x%1 \"%2\" %3,%4 %5x%6 depth %7\n")
                                     .arg(children[i], 0, 16)
                                     .arg(title)
                                     .arg(rect.x())
                                     .arg(rect.y())
                                     .arg(rect.width())
                                     .arg(rect.height())
                                     .arg(geometry->depth);
                        visit(children[i], rect.topLeft());
                    }
                }
                std::free(attributes);
                std::free(geometry);
            }
            std::free(tree);
        };
        visit(root, QPoint());
        return QStringLiteral("at %1,%2:\n").arg(point.x()).arg(point.y()) + found;
    }

    QRect m_area;
    xcb_connection_t* m_connection = nullptr;
    std::thread m_thread;
    std::atomic<bool> m_stop { false };
    std::atomic<int> m_frames { 0 };
    std::atomic<int> m_worstBlack { 0 };
    mutable std::mutex m_mutex;
    QImage m_worst;
    QString m_worstWindows;
};

TEST(NoCompositorDictation, TheRecorderClosesAndTheThoughtFliesWithoutABlackFrame)
{
    TOVREN_REQUIRE(QuillvoxUnderTest::missingProgram());
    TOVREN_REQUIRE(TestSupport::missingSessionBus());
    TOVREN_REQUIRE(TestSupport::missingProgram(QStringLiteral("xdotool")));
    TOVREN_REQUIRE(missingSpeechTools());
    TestSupport::PrivateDisplay display(TestSupport::PrivateDisplay::Compositor::None);
    TOVREN_REQUIRE(display.missing());
    ASSERT_TRUE(display.setBackground(kDesktop));

    TestSupport::TempDir dir;
    const QString wav = dir.file(QStringLiteral("first.wav"));
    ASSERT_FALSE(SpokenPhrase::first().synthesise(wav));
    QuillvoxUnderTest program(dir.file(QStringLiteral("user")));
    const auto installed = program.installSpeechModel();
    ASSERT_FALSE(installed) << installed->toStdString();
    // Only copied: the thought stays among the recent ones, and the bubble flies to the tab.
    program.writeSettings(/*pasteOnStop=*/false, /*copyOnStop=*/true);
    program.useDisplay(display.name());
    const auto started = program.start();
    ASSERT_FALSE(started) << started->toStdString();

    DisplayForHelpers helpers(display.name());
    std::optional<QRect> pill;
    ASSERT_TRUE(TestSupport::waitUntil(
        [&] {
            return (pill = QuillvoxUnderTest::shownWindow(QStringLiteral("Quillvox recorder"))).has_value();
        },
        15s))
        << program.log().toStdString();
    // The recorder opens upwards from the pill; the tab and the bubble stay within this.
    const QRect area = pill->adjusted(-120, -200, 120, 10).intersected(QRect(0, 0, 1280, 800));
    const QImage before = display.grab().copy(area);
    ASSERT_EQ(TestSupport::blackInside(before), 0) << "the idle pill already shows black";
    save(before, QStringLiteral("NoCompositor-idle-pill"));

    std::unique_ptr<FrameWatch> watch;
    QString error;
    const auto held
        = program.dictate(wav, &error, [&] { watch = std::make_unique<FrameWatch>(display.name(), area); });
    ASSERT_TRUE(held) << error.toStdString();
    ASSERT_TRUE(watch);
    QSet<QUuid> none;
    std::optional<Thought> thought;
    ASSERT_TRUE(TestSupport::waitUntil(
        [&] {
            const auto thoughts = program.thoughts();
            if (thoughts && !thoughts->isEmpty() && thoughts->first().state == ThoughtState::ready)
                thought = thoughts->first();
            return thought.has_value();
        },
        60s))
        << "the thought never turned ready\n"
        << program.log().toStdString();
    // The bubble's flight and the recorder's closing have had their time.
    TestSupport::waitUntil([] { return false; }, 2s);
    watch->stop();
    EXPECT_GT(watch->frames(), 20);
    save(watch->worst(), QStringLiteral("NoCompositor-recorder-close-darkest-frame"));
    EXPECT_EQ(watch->worstBlack(), 0) << "a frame at the recorder's close held black pixels: "
                                      << QStringLiteral(TOVREN_TEST_OUTPUT).toStdString()
                                      << "/NoCompositor-recorder-close-darkest-frame.png\n"
                                      << watch->worstWindows().toStdString();

    // The tab beside the pill is as light as the pill, not a dark capsule.
    ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"),
                  { QStringLiteral("mousemove"), QString::number(pill->center().x()),
                      QString::number(pill->center().y()) }),
        0);
    std::optional<QRect> tab;
    ASSERT_TRUE(TestSupport::waitUntil(
        [&] {
            return (tab = QuillvoxUnderTest::shownWindow(QStringLiteral("Quillvox thoughts tab")))
                .has_value();
        },
        5s));
    TestSupport::waitUntil([] { return false; }, 300ms);
    const QImage screen = display.grab();
    save(screen.copy(area), QStringLiteral("NoCompositor-tab-beside-the-pill"));
    EXPECT_EQ(TestSupport::blackInside(screen.copy(area)), 0);
    const QRgb tabFill = screen.pixel(tab->left() + 8, tab->center().y());
    EXPECT_GT(qGray(tabFill), 180) << "the tab's fill is " << QColor(tabFill).name().toStdString();
    const auto ended = program.terminate();
    EXPECT_FALSE(ended) << ended->toStdString();
}

} // namespace
