// The overlays as real windows, with a compositing manager and without one: each state of the
// pill and the receipt is shown on a display of the test's own and read back from its screen.
// With a compositor the space around the drawn shapes shows the desktop through; without one the
// windows are cut to their shapes, so no black rectangle ever appears around them.
#include "support/PrivateDisplay.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QHash>
#include <QProcess>

using namespace std::chrono_literals;
using TestSupport::PrivateDisplay;

namespace {

struct Frame {
    QRect rect;
    bool visible = false;
};

struct Shown {
    Frame pill;
    Frame receipt;
    Frame tab;
    Frame bubble;
    QImage screen;
};

// A states program on a display, driven a command at a time: after each it names the state it
// settled in and one line per panel ("NAME X Y W H VISIBLE").
class StatesProgram {
public:
    StatesProgram(const PrivateDisplay& display, const QString& program)
    {
        m_process.setProcessEnvironment(display.environment());
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        m_process.start(TestSupport::siblingProgram(program), {});
    }
    ~StatesProgram()
    {
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
        m_process.waitForFinished(2000);
    }

    // Sends `command` (none: the state it starts in, `name`) and waits for that state's `count`
    // panels.
    std::optional<QHash<QString, Frame>> settle(const QString& command, const QString& name, int count)
    {
        if (!command.isEmpty())
            m_process.write(command.toUtf8() + '\n');
        QHash<QString, Frame> frames;
        bool ready = false;
        const bool done = TestSupport::waitUntil(
            [&] {
                while (m_process.canReadLine()) {
                    const QStringList words
                        = QString::fromUtf8(m_process.readLine()).trimmed().split(QLatin1Char(' '));
                    if (words.value(0) == QStringLiteral("ready"))
                        ready = words.value(1) == name;
                    else if (ready && words.size() == 6)
                        frames.insert(words[0],
                            Frame {
                                QRect(words[1].toInt(), words[2].toInt(), words[3].toInt(), words[4].toInt()),
                                words[5] == QStringLiteral("1") });
                }
                return ready && frames.size() == count;
            },
            15s);
        return done ? std::optional(frames) : std::nullopt;
    }

    QString errors() { return QString::fromUtf8(m_process.readAllStandardError()); }

private:
    QProcess m_process;
};

// The pill, receipt, recall tab and bubble states program.
class States : public StatesProgram {
public:
    explicit States(const PrivateDisplay& display)
        : StatesProgram(display, QStringLiteral("overlay_states"))
    {
    }

    std::optional<Shown> show(const PrivateDisplay& display, const QString& command)
    {
        const auto frames = settle(
            command, command.isEmpty() ? QStringLiteral("idle") : command.section(QLatin1Char(' '), 0, 0), 4);
        if (!frames)
            return std::nullopt;
        return Shown { frames->value(QStringLiteral("pill")), frames->value(QStringLiteral("receipt")),
            frames->value(QStringLiteral("tab")), frames->value(QStringLiteral("bubble")), display.grab() };
    }
};

QString save(const QImage& image, const QString& name)
{
    const QString folder = QStringLiteral(TOVREN_TEST_OUTPUT);
    QDir().mkpath(folder);
    const QString path = folder + QLatin1Char('/') + name + QStringLiteral(".png");
    image.save(path);
    return path;
}

// How far two screens differ at a point (the largest channel difference).
int difference(const QImage& a, const QImage& b, QPoint p)
{
    const QRgb x = a.pixel(p);
    const QRgb y = b.pixel(p);
    return std::max(
        { std::abs(qRed(x) - qRed(y)), std::abs(qGreen(x) - qGreen(y)), std::abs(qBlue(x) - qBlue(y)) });
}

// How many pixels of an area differ between two screens.
int changed(const QImage& a, const QImage& b, const QRect& area)
{
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            count += difference(a, b, QPoint(x, y)) > 8 ? 1 : 0;
    return count;
}

class OverlayDesktop : public ::testing::TestWithParam<PrivateDisplay::Compositor> {
protected:
    QString mode() const
    {
        return GetParam() == PrivateDisplay::Compositor::Xcompmgr ? QStringLiteral("compositor")
                                                                  : QStringLiteral("no-compositor");
    }
};

TEST_P(OverlayDesktop, EveryStateDrawsItsShapesAndNothingAroundThem)
{
    TOVREN_REQUIRE(TestSupport::missingDisplay());
    PrivateDisplay display(GetParam(), QSize(1280, 800));
    TOVREN_REQUIRE(display.missing());
    ASSERT_TRUE(display.setBackground(QColor(0x6f, 0x8f, 0xa0)));
    States states(display);

    const auto idle = states.show(display, QString());
    ASSERT_TRUE(idle) << states.errors().toStdString();
    save(idle->screen, mode() + QStringLiteral("-idle"));
    ASSERT_TRUE(idle->pill.visible);
    EXPECT_EQ(idle->pill.rect.size(), QSize(104, 50));
    EXPECT_EQ(idle->pill.rect.center().x(), 640 - 1) << "at the bottom centre";
    EXPECT_FALSE(idle->receipt.visible);

    // Hidden first: the bare desktop everything else is compared with.
    const auto hidden = states.show(display, QStringLiteral("hidden"));
    ASSERT_TRUE(hidden) << states.errors().toStdString();
    save(hidden->screen, mode() + QStringLiteral("-hidden"));
    EXPECT_FALSE(hidden->pill.visible);
    const QImage desktop = hidden->screen;
    const QRect pill = idle->pill.rect;
    // Outside the capsule (a corner of the window) the desktop shows; inside, the pill.
    EXPECT_LE(difference(idle->screen, desktop, pill.topLeft() + QPoint(2, 2)), 8);
    EXPECT_LE(difference(idle->screen, desktop, pill.bottomRight() - QPoint(2, 2)), 8);
    EXPECT_GT(changed(idle->screen, desktop, QRect(pill.center() - QPoint(30, 8), QSize(60, 16))), 100);
    ASSERT_TRUE(states.show(display, QStringLiteral("shown")));

    const auto arming = states.show(display, QStringLiteral("arming"));
    ASSERT_TRUE(arming) << states.errors().toStdString();
    save(arming->screen, mode() + QStringLiteral("-arming"));
    EXPECT_EQ(arming->pill.rect.size(), QSize(257, 180));

    const auto recording = states.show(display,
        QStringLiteral("recording so the words keep coming while the dictation goes on and on and only the "
                       "last three lines stay in sight of the user"));
    ASSERT_TRUE(recording) << states.errors().toStdString();
    save(recording->screen, mode() + QStringLiteral("-recording"));
    const QRect frame = recording->pill.rect;
    EXPECT_EQ(frame.size(), QSize(257, 180));
    // The bubble above the pill is drawn; the panel's corners stay clear.
    EXPECT_GT(difference(recording->screen, desktop, QPoint(frame.center().x(), frame.y() + 85)), 8);
    EXPECT_LE(difference(recording->screen, desktop, frame.topLeft() + QPoint(2, 2)), 8);
    EXPECT_LE(difference(recording->screen, desktop, frame.bottomLeft() + QPoint(2, -2)), 8);

    for (const auto& [command, name] :
        { std::pair { QStringLiteral("receipt 0 0 Paste sent"), QStringLiteral("receipt-pasted") },
            std::pair {
                QStringLiteral("receipt 1 1 Saved — couldn’t paste"), QStringLiteral("receipt-failure") },
            std::pair { QStringLiteral("finishing"), QStringLiteral("finishing") } }) {
        SCOPED_TRACE(name.toStdString());
        const auto shown = states.show(display, command);
        ASSERT_TRUE(shown) << states.errors().toStdString();
        save(shown->screen, mode() + QLatin1Char('-') + name);
        ASSERT_TRUE(shown->receipt.visible);
        const QRect receipt = shown->receipt.rect;
        EXPECT_LE(difference(shown->screen, desktop, receipt.topLeft() + QPoint(2, 2)), 8);
        EXPECT_LE(difference(shown->screen, desktop, receipt.bottomRight() - QPoint(2, 2)), 8);
        // The capsule, or the turning spinner's strokes, in the middle.
        EXPECT_GT(changed(shown->screen, desktop, QRect(receipt.center() - QPoint(8, 8), QSize(16, 16))), 12);
        // Nothing it is cut to is left undrawn (the spinner's strokes leave room between them).
        EXPECT_EQ(TestSupport::blackInside(shown->screen.copy(receipt)), 0);
    }
}

// The part of the screen around the pill, three times as large, to be looked at.
void saveCloseUp(const QImage& screen, QPoint centre, const QString& name)
{
    const QRect area(centre - QPoint(120, 90), QSize(240, 140));
    save(screen.copy(area).scaled(area.size() * 3, Qt::IgnoreAspectRatio, Qt::FastTransformation), name);
}

TEST_P(OverlayDesktop, TheRecallTabAndTheThoughtBubbleDrawOnTheDesktop)
{
    TOVREN_REQUIRE(TestSupport::missingDisplay());
    PrivateDisplay display(GetParam(), QSize(1280, 800));
    TOVREN_REQUIRE(display.missing());
    ASSERT_TRUE(display.setBackground(QColor(0x6f, 0x8f, 0xa0)));
    States states(display);

    const auto hidden = states.show(display, QStringLiteral("hidden"));
    ASSERT_TRUE(hidden) << states.errors().toStdString();
    EXPECT_FALSE(hidden->tab.visible) << "hiding the overlays hides the tab";
    const QImage desktop = hidden->screen;
    ASSERT_TRUE(states.show(display, QStringLiteral("shown")));

    // Three recent dictations: three beads in the tab just above the pill.
    const auto three = states.show(display, QStringLiteral("thoughts 3"));
    ASSERT_TRUE(three) << states.errors().toStdString();
    const QPoint pill = three->pill.rect.center();
    saveCloseUp(three->screen, pill, mode() + QStringLiteral("-tab-three"));
    ASSERT_TRUE(three->tab.visible);
    EXPECT_FALSE(three->bubble.visible) << "each bubble is over after its flight";
    const QRect tab = three->tab.rect;
    EXPECT_EQ(tab.size(), QSize(76, 29));
    EXPECT_NEAR(tab.center().x(), pill.x(), 1);
    EXPECT_LT(tab.center().y(), pill.y()) << "above the pill at the bottom of the screen";
    // The beads are drawn; the corners outside the capsule show the desktop.
    EXPECT_GT(changed(three->screen, desktop, QRect(tab.center() - QPoint(14, 4), QSize(28, 8))), 20);
    EXPECT_LE(difference(three->screen, desktop, tab.topLeft() + QPoint(1, 1)), 8);
    EXPECT_LE(difference(three->screen, desktop, tab.bottomRight() - QPoint(1, 1)), 8);

    // Three more turn ready, one at a time: each bead flies from the pill to its place in the
    // tab, the last one to the fifth and last place (22.4 points right of the middle).
    QImage flying;
    QRect flight;
    for (const auto& [u, name] : { std::pair { QStringLiteral("0.25"), QStringLiteral("bubble-rising") },
             std::pair { QStringLiteral("0.55"), QStringLiteral("bubble-holding") },
             std::pair { QStringLiteral("0.85"), QStringLiteral("bubble-flying") } }) {
        SCOPED_TRACE(name.toStdString());
        const auto shown = states.show(display, QStringLiteral("bubble ") + u);
        ASSERT_TRUE(shown) << states.errors().toStdString();
        saveCloseUp(shown->screen, pill, mode() + QLatin1Char('-') + name);
        ASSERT_TRUE(shown->bubble.visible);
        flight = shown->bubble.rect;
        flying = shown->screen;
        // Hold each moment apart: the next command lets the flight end first.
        ASSERT_TRUE(states.show(display, QStringLiteral("thoughts 0")));
    }
    // The window spans the pill's top (+9) to the tab's last bead, 20 points around them.
    const QPoint source(pill.x(), pill.y() - 9);
    const QPoint target(tab.center().x() + 22, tab.center().y());
    EXPECT_NEAR(flight.left(), source.x() - 20, 1);
    EXPECT_NEAR(flight.right(), target.x() + 20, 2);
    EXPECT_NEAR(flight.top(), target.y() - 20, 1);
    EXPECT_NEAR(flight.bottom(), source.y() + 20, 2);

    const auto after = states.show(display, QStringLiteral("thoughts 0"));
    ASSERT_TRUE(after) << states.errors().toStdString();
    saveCloseUp(after->screen, pill, mode() + QStringLiteral("-tab-six"));
    EXPECT_FALSE(after->bubble.visible);
    // At 0.85 of its flight the bead is a little more than half way from its hold to the tab.
    const double e = [] {
        const double s = (0.85 - 0.67) / 0.33;
        return s * s * (3 - 2 * s);
    }();
    const QPointF hold(source.x(), source.y() - 7);
    const QPointF bead = hold + (QPointF(target) - hold) * e;
    EXPECT_GT(changed(flying, after->screen, QRect(bead.toPoint() - QPoint(2, 2), QSize(5, 5))), 4);
}

INSTANTIATE_TEST_SUITE_P(Compositing, OverlayDesktop,
    ::testing::Values(PrivateDisplay::Compositor::Xcompmgr, PrivateDisplay::Compositor::None),
    [](const auto& info) {
        return info.param == PrivateDisplay::Compositor::Xcompmgr ? std::string("WithXcompmgr")
                                                                  : std::string("WithoutCompositor");
    });

// The Thoughts panel's states program.
class PanelStates : public StatesProgram {
public:
    explicit PanelStates(const PrivateDisplay& display)
        : StatesProgram(display, QStringLiteral("thoughts_panel_states"))
    {
    }

    std::optional<std::pair<Frame, QImage>> show(const PrivateDisplay& display, const QString& command)
    {
        const auto frames = settle(command, command.section(QLatin1Char(' '), 0, 0), 1);
        if (!frames)
            return std::nullopt;
        return std::pair { frames->value(QStringLiteral("thoughts")), display.grab() };
    }
};

class ThoughtsPanelDesktop : public OverlayDesktop { };

// Runs xdotool on the display; answers whether it worked.
bool pointer(const PrivateDisplay& display, const QStringList& arguments)
{
    QProcess xdotool;
    xdotool.setProcessEnvironment(display.environment());
    xdotool.start(QStringLiteral("xdotool"), arguments);
    return xdotool.waitForFinished(10000) && xdotool.exitCode() == 0;
}

bool moveTo(const PrivateDisplay& display, QPoint at)
{
    return pointer(display,
        { QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(at.x()),
            QString::number(at.y()) });
}

TEST_P(ThoughtsPanelDesktop, RowsAnswerThePointerAndTheCornersResize)
{
    TOVREN_REQUIRE(TestSupport::missingDisplay());
    TOVREN_REQUIRE(TestSupport::missingProgram(QStringLiteral("xdotool")));
    PrivateDisplay display(GetParam(), QSize(1280, 800));
    TOVREN_REQUIRE(display.missing());
    ASSERT_TRUE(display.setBackground(QColor(0x6f, 0x8f, 0xa0)));
    PanelStates states(display);
    ASSERT_TRUE(moveTo(display, QPoint(5, 5)));
    const auto recent = states.show(display, QStringLiteral("recent"));
    ASSERT_TRUE(recent) << states.errors().toStdString();
    const QRect frame = recent->first.rect;

    // The pointer on the first row shows its "Paste at cursor" hint and archive button.
    const QRect row(frame.x() + 19, frame.y() + 10 + 47, frame.width() - 38, 60);
    ASSERT_TRUE(moveTo(display, row.center()));
    const auto hovered = states.show(display, QStringLiteral("hover"));
    ASSERT_TRUE(hovered) << states.errors().toStdString();
    save(hovered->second.copy(frame.adjusted(-20, -20, 20, 20)),
        QStringLiteral("thoughts-") + mode() + QStringLiteral("-hover"));
    const QRect rowFoot(row.x(), row.y() + 40, row.width(), 40);
    EXPECT_GT(changed(recent->second, hovered->second, rowFoot), 100);

    // A drag from the bottom-right corner makes the panel larger by as much (where it then sits is
    // the placement's business: attached to the pill, it stays centred on it).
    const QPoint corner = frame.bottomRight() - QPoint(10 + 6, 10 + 6);
    ASSERT_TRUE(moveTo(display, corner));
    ASSERT_TRUE(pointer(display, { QStringLiteral("mousedown"), QStringLiteral("1") }));
    for (int step = 1; step <= 6; ++step)
        ASSERT_TRUE(moveTo(display, corner + QPoint(10 * step, 8 * step)));
    ASSERT_TRUE(pointer(display, { QStringLiteral("mouseup"), QStringLiteral("1") }));
    const auto resized = states.show(display, QStringLiteral("resized"));
    ASSERT_TRUE(resized) << states.errors().toStdString();
    save(resized->second, QStringLiteral("thoughts-") + mode() + QStringLiteral("-resized"));
    EXPECT_NEAR(resized->first.rect.width(), frame.width() + 60, 3);
    EXPECT_NEAR(resized->first.rect.height(), frame.height() + 48, 3);

    // A drag on the title moves it.
    const QPoint title = resized->first.rect.topLeft() + QPoint(10 + 16 + 40, 10 + 12 + 13);
    ASSERT_TRUE(moveTo(display, title));
    ASSERT_TRUE(pointer(display, { QStringLiteral("mousedown"), QStringLiteral("1") }));
    for (int step = 1; step <= 6; ++step)
        ASSERT_TRUE(moveTo(display, title + QPoint(-20 * step, -10 * step)));
    ASSERT_TRUE(pointer(display, { QStringLiteral("mouseup"), QStringLiteral("1") }));
    const auto moved = states.show(display, QStringLiteral("moved"));
    ASSERT_TRUE(moved) << states.errors().toStdString();
    EXPECT_NEAR(moved->first.rect.x(), resized->first.rect.x() - 120, 3);
    EXPECT_NEAR(moved->first.rect.y(), resized->first.rect.y() - 60, 3);
    EXPECT_EQ(moved->first.rect.size(), resized->first.rect.size());
}

TEST_P(ThoughtsPanelDesktop, EveryStateDrawsTheCardAndNothingAroundIt)
{
    TOVREN_REQUIRE(TestSupport::missingDisplay());
    PrivateDisplay display(GetParam(), QSize(1280, 800));
    TOVREN_REQUIRE(display.missing());
    ASSERT_TRUE(display.setBackground(QColor(0x6f, 0x8f, 0xa0)));
    PanelStates states(display);
    const QColor desktop(0x6f, 0x8f, 0xa0);
    auto isDesktop = [&](const QImage& screen, QPoint p) {
        const QColor c = screen.pixelColor(p);
        return std::abs(c.red() - desktop.red()) <= 8 && std::abs(c.green() - desktop.green()) <= 8
            && std::abs(c.blue() - desktop.blue()) <= 8;
    };
    QImage previous;
    for (const QString& command : { QStringLiteral("recent"), QStringLiteral("library"),
             QStringLiteral("select 2"), QStringLiteral("query oak sill"),
             QStringLiteral("query nothing like this"), QStringLiteral("narrow"), QStringLiteral("query"),
             QStringLiteral("delete"), QStringLiteral("error"), QStringLiteral("minimized") }) {
        SCOPED_TRACE(command.toStdString());
        const auto shown = states.show(display, command);
        ASSERT_TRUE(shown) << states.errors().toStdString();
        const auto& [frame, screen] = *shown;
        const QString name = QStringLiteral("thoughts-") + mode() + QLatin1Char('-')
            + QString(command).replace(QLatin1Char(' '), QLatin1Char('-'));
        if (command == QStringLiteral("minimized")) {
            save(screen, name);
            EXPECT_FALSE(frame.visible);
            continue;
        }
        ASSERT_TRUE(frame.visible);
        save(screen.copy(frame.rect.adjusted(-20, -20, 20, 20)), name);
        // The card is drawn dark inside its 10-point margin; the window's corner, outside the
        // card's rounded corner, shows the desktop.
        const QRect card = frame.rect.adjusted(10, 10, -10, -10);
        const QColor inside = screen.pixelColor(card.center());
        EXPECT_LT(inside.lightness(), 90) << "the card's middle is " << inside.name().toStdString();
        if (GetParam() == PrivateDisplay::Compositor::None) {
            // Cut to the card: its rounded corners and the shadow's margin show the desktop.
            EXPECT_TRUE(isDesktop(screen, frame.rect.topLeft() + QPoint(1, 1)));
            EXPECT_TRUE(isDesktop(screen, card.topLeft() + QPoint(1, 1)));
            EXPECT_TRUE(isDesktop(screen, card.bottomRight() - QPoint(1, 1)));
        } else {
            // Translucent around the card: at most its soft shadow darkens the desktop there.
            EXPECT_GT(screen.pixelColor(frame.rect.topLeft() + QPoint(1, 1)).lightness(), 100);
        }
        // Each state draws something of its own.
        if (!previous.isNull() && previous.size() == screen.size()) {
            EXPECT_GT(changed(previous, screen, card), 200);
        }
        previous = screen;
    }
}

INSTANTIATE_TEST_SUITE_P(Compositing, ThoughtsPanelDesktop,
    ::testing::Values(PrivateDisplay::Compositor::Xcompmgr, PrivateDisplay::Compositor::None),
    [](const auto& info) {
        return info.param == PrivateDisplay::Compositor::Xcompmgr ? std::string("WithXcompmgr")
                                                                  : std::string("WithoutCompositor");
    });

} // namespace
