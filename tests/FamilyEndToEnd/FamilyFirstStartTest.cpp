// A new user's first minutes with the family, on a desktop of the test's own without a
// compositing manager and with a status area: the three programs started together each greet the
// user with a window, one at a time; the status icons read on dark and light panels; and holding
// the mouse for the wheel and opening each program's windows leaves nothing in the terminal at
// the level users get but warnings about real events.
#include "Clipboard/StashwellProcessFixture.h"
#include "Dictation/DesktopUserFixture.h"
#include "Dictation/QuillvoxProcessFixture.h"
#include "Family/StatusIconInk.h"
#include "Platform/TypedSettings.h"
#include "SnaprillDesktop/SnaprillProcessFixture.h"
#include "support/PrivateDisplay.h"
#include "support/TestSupport.h"

#include <QPainter>
#include <QRegularExpression>
#include <xcb/xcb.h>

using namespace std::chrono_literals;

namespace {

const QString kQuillvoxWelcome = QStringLiteral("Quillvox");
const QString kStashwellWelcome = QStringLiteral("Welcome to Stashwell");
const QString kSnaprillSettings = QStringLiteral("Snaprill Settings");

QString run(const QString& display, const QString& program, const QStringList& arguments)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display);
    process.setProcessEnvironment(env);
    process.start(program, arguments);
    if (!process.waitForFinished(10000) || process.exitStatus() != QProcess::NormalExit)
        return QString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

// The windows shown on `display` with exactly this title.
QStringList shown(const QString& display, const QString& title)
{
    return run(display, QStringLiteral("xdotool"),
        { QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
            QStringLiteral("^%1$").arg(QRegularExpression::escape(title)) })
        .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Asks a window to close, as a window manager's close button does.
bool closeWindow(const QString& display, quint32 window)
{
    xcb_connection_t* connection = xcb_connect(display.toLatin1().constData(), nullptr);
    const bool ok = !xcb_connection_has_error(connection);
    if (ok) {
        const auto atom = [&](const char* name) {
            auto* reply = xcb_intern_atom_reply(
                connection, xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name), nullptr);
            const xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
            std::free(reply);
            return value;
        };
        xcb_client_message_event_t event {};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = window;
        event.type = atom("WM_PROTOCOLS");
        event.data.data32[0] = atom("WM_DELETE_WINDOW");
        event.data.data32[1] = XCB_CURRENT_TIME;
        xcb_send_event(connection, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
        std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    }
    xcb_disconnect(connection);
    return ok;
}

class FamilyFirstStart : public ::testing::Test {
protected:
    void SetUp() override
    {
        TOVREN_REQUIRE(TestSupport::missingSessionBus());
        TOVREN_REQUIRE(TestSupport::missingProgram(QStringLiteral("xdotool")));
        TOVREN_REQUIRE(TestSupport::missingProgram(QStringLiteral("xte")));
        TOVREN_REQUIRE(QuillvoxUnderTest::missingProgram());
        TOVREN_REQUIRE(StashwellUnderTest::missingProgram());
        TOVREN_REQUIRE(SnaprillUnderTest::missingProgram());
        TOVREN_REQUIRE(display.missing());
        ASSERT_TRUE(display.setBackground(QColor(0x50, 0x70, 0x90)));
        const auto panel = statusArea.start();
        ASSERT_FALSE(panel) << panel->toStdString();

        // One new user: the three programs share a home, settings and the runtime folder.
        const QString root = dir.file(QStringLiteral("user"));
        quillvox = std::make_unique<QuillvoxUnderTest>(root);
        QProcessEnvironment screen;
        screen.insert(QStringLiteral("DISPLAY"), display.name());
        stashwell = std::make_unique<StashwellUnderTest>(root, screen);
        snaprill = std::make_unique<SnaprillUnderTest>(root, display.name());
        quillvox->useDisplay(display.name());
        quillvox->writeNewUserSettings();
        Platform::TypedSettings family(QString::fromLatin1(Platform::TypedSettings::kFamilySuite),
            quillvox->configHome() + QStringLiteral("/larkwen"));
        // The wheel's sounds are heard (on the test desktop's null sink): they have their lines.
        family.setValue(QStringLiteral("family.sound"), QStringLiteral("soft"));
        family.sync();
        for (ProgramUnderTest* program : programs())
            program->useDefaultLogLevelOnly();
    }

    QList<ProgramUnderTest*> programs() const { return { quillvox.get(), stashwell.get(), snaprill.get() }; }
    bool xte(const QString& command)
    {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), display.name());
        process.setProcessEnvironment(env);
        process.start(QStringLiteral("xte"), { command });
        return process.waitForFinished(10000) && process.exitCode() == 0;
    }

    TestSupport::PrivateDisplay display { TestSupport::PrivateDisplay::Compositor::None };
    StatusAreaUnderTest statusArea;
    TestSupport::TempDir dir;
    std::unique_ptr<QuillvoxUnderTest> quillvox;
    std::unique_ptr<StashwellUnderTest> stashwell;
    std::unique_ptr<SnaprillUnderTest> snaprill;
};

TEST_F(FamilyFirstStart, TheFirstWindowsTakeTurnsAndTheTerminalHearsOnlyOfRealEvents)
{
    for (ProgramUnderTest* program : programs()) {
        const auto failure = program->start();
        ASSERT_FALSE(failure) << failure->toStdString();
    }
    const QStringList firstWindows { kQuillvoxWelcome, kStashwellWelcome, kSnaprillSettings };
    // Each first window shows alone, and the next once it is closed.
    QStringList order;
    for (int turn = 0; turn < 3; ++turn) {
        QString front;
        quint32 id = 0;
        ASSERT_TRUE(TestSupport::waitUntil(
            [&] {
                for (const QString& title : firstWindows) {
                    if (order.contains(title))
                        continue;
                    const QStringList ids = shown(display.name(), title);
                    if (!ids.isEmpty()) {
                        front = title;
                        id = ids.first().toUInt();
                        return true;
                    }
                }
                return false;
            },
            20s))
            << "turn " << turn
            << ": no first window showed; shown so far: " << order.join(QStringLiteral(", ")).toStdString();
        order.append(front);
        // Given the time the others would need to show too.
        TestSupport::waitUntil([] { return false; }, 1500ms);
        QStringList together;
        for (const QString& title : firstWindows) {
            if (!shown(display.name(), title).isEmpty())
                together.append(title);
        }
        display.grab().save(testOutputFile(QStringLiteral("FirstStart-turn-%1.png").arg(turn + 1)));
        EXPECT_EQ(together, QStringList { front }) << "turn " << turn;
        ASSERT_TRUE(closeWindow(display.name(), id));
        ASSERT_TRUE(TestSupport::waitUntil([&] { return shown(display.name(), front).isEmpty(); }, 10s))
            << front.toStdString() << " did not close";
    }
    QStringList sorted = order;
    sorted.sort();
    EXPECT_EQ(sorted, (QStringList { kQuillvoxWelcome, kSnaprillSettings, kStashwellWelcome }));

    // The wheel, held still in the middle of the screen and moved over its petals.
    ASSERT_TRUE(xte(QStringLiteral("mousemove 640 400")));
    ASSERT_TRUE(xte(QStringLiteral("mousedown 1")));
    const bool wheel = TestSupport::waitUntil(
        [&] { return !shown(display.name(), QStringLiteral("Quillvox wheel")).isEmpty(); }, 5s);
    for (const char* to : { "mousemove 640 470", "mousemove 700 400", "mousemove 640 330",
             "mousemove 580 400", "mousemove 1000 400" }) {
        xte(QString::fromLatin1(to));
        TestSupport::waitUntil([] { return false; }, 200ms);
    }
    ASSERT_TRUE(xte(QStringLiteral("mouseup 1")));
    EXPECT_TRUE(wheel) << "the wheel never showed";

    // Each program's windows, from its status menu.
    const struct {
        ProgramUnderTest* program;
        QStringList items;
    } menus[] = {
        { quillvox.get(), { QStringLiteral("Settings…") } },
        { stashwell.get(), { QStringLiteral("Settings…"), QStringLiteral("Show / Hide Reactions") } },
        { snaprill.get(), { QStringLiteral("Settings…"), QStringLiteral("Beta diagnostics…") } },
    };
    for (const auto& menu : menus) {
        ASSERT_TRUE(statusArea.itemOf(menu.program->pid(), 20000));
        for (const QString& item : menu.items) {
            const auto failure = statusArea.choose(menu.program->pid(), item);
            EXPECT_FALSE(failure) << item.toStdString() << ": " << failure->toStdString();
            TestSupport::waitUntil([] { return false; }, 1s);
        }
    }
    display.grab().save(testOutputFile(QStringLiteral("FirstStart-windows.png")));

    for (ProgramUnderTest* program : programs()) {
        const auto ended = program->terminate();
        EXPECT_FALSE(ended) << ended->toStdString();
    }

    // Nothing but warnings, and those only about what went wrong on this desktop, up to and
    // including the quit.
    static const QRegularExpression realEvent(QStringLiteral(
        // The test desktop's sound server offers no device for the wheel's sounds.
        "^warning .*(could not be played|no audio output)"));
    for (ProgramUnderTest* program : programs()) {
        QStringList chatter;
        for (const LogLine& line : program->lines()) {
            if (!realEvent.match(line.text).hasMatch())
                chatter.append(line.text);
        }
        EXPECT_EQ(chatter, QStringList {}) << program->log().toStdString();
    }
}

// Every program's status icon as a status area that paints icons as they are shows it, on the
// dark and the light panels desktops have: its solid pixels stand at least 3:1 from both. The
// strips are saved side by side for reviewers.
TEST_F(FamilyFirstStart, EachStatusIconReadsOnDarkAndLightPanels)
{
    for (ProgramUnderTest* program : programs()) {
        const auto failure = program->start();
        ASSERT_FALSE(failure) << failure->toStdString();
    }
    constexpr int kIcon = 22; // what a 28-point panel gives an icon
    QImage strips(3 * 40, 2 * 28, QImage::Format_RGB32);
    const QColor panels[] = { Family::StatusIconInk::kDarkPanel, Family::StatusIconInk::kLightPanel };
    for (int row = 0; row < 2; ++row) {
        QPainter(&strips).fillRect(0, row * 28, strips.width(), 28, panels[row]);
    }
    int column = 0;
    for (ProgramUnderTest* program : programs()) {
        ASSERT_TRUE(statusArea.itemOf(program->pid(), 20000));
        QImage icon;
        ASSERT_TRUE(TestSupport::waitUntil(
            [&] { return !(icon = statusArea.iconOf(program->pid())).isNull(); }, 10s));
        icon = icon.convertToFormat(QImage::Format_ARGB32);
        int solid = 0;
        for (const QColor& panel : panels) {
            double least = 21;
            for (int y = 0; y < icon.height(); ++y) {
                for (int x = 0; x < icon.width(); ++x) {
                    const QRgb pixel = icon.pixel(x, y);
                    if (qAlpha(pixel) < 255)
                        continue;
                    ++solid;
                    least = std::min(least, Family::StatusIconInk::contrast(QColor(pixel), panel));
                }
            }
            EXPECT_GE(least, Family::StatusIconInk::kLeastContrast)
                << program->log().toStdString() << " on " << panel.name().toStdString();
        }
        EXPECT_GT(solid, 20) << "an icon of faint pixels only";
        const QImage shown = icon.scaledToHeight(kIcon, Qt::SmoothTransformation);
        QPainter painter(&strips);
        for (int row = 0; row < 2; ++row)
            painter.drawImage(column * 40 + (40 - shown.width()) / 2, row * 28 + 3, shown);
        ++column;
    }
    strips.scaled(strips.size() * 4, Qt::IgnoreAspectRatio, Qt::FastTransformation)
        .save(testOutputFile(QStringLiteral("StatusIcons-dark-and-light-panels.png")));
    for (ProgramUnderTest* program : programs()) {
        const auto ended = program->terminate();
        EXPECT_FALSE(ended) << ended->toStdString();
    }
}

} // namespace
