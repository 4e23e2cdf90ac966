// The dictation program's visual check of the wheel ("--clay-preview") as a user starts it: one
// ordinary window of two wheels, the first with its hub chosen, the second with its east petal,
// and nothing else of the program (no bus name, so no second copy is turned away).
#include "QuillvoxProcessFixture.h"
#include "support/PrivateDisplay.h"
#include "support/TestSupport.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QProcess>
#include <QRegularExpression>

namespace {

bool isHighlight(QRgb pixel)
{
    return qRed(pixel) > 200 && qGreen(pixel) > 90 && qGreen(pixel) < 140 && qBlue(pixel) < 110;
}

// The window's frame on the display, from its title.
std::optional<QRect> windowNamed(const QProcessEnvironment& env, const QString& title)
{
    QProcess search;
    search.setProcessEnvironment(env);
    search.start(QStringLiteral("xdotool"), { QStringLiteral("search"), QStringLiteral("--name"), title });
    if (!search.waitForFinished(3000) || search.exitCode() != 0)
        return std::nullopt;
    const QString id
        = QString::fromLatin1(search.readAllStandardOutput()).section(QLatin1Char('\n'), 0, 0).trimmed();
    // xwininfo gives the client area's place on the screen, under the window manager's frame.
    QProcess info;
    info.setProcessEnvironment(env);
    info.start(QStringLiteral("xwininfo"), { QStringLiteral("-id"), id });
    if (!info.waitForFinished(3000) || info.exitCode() != 0)
        return std::nullopt;
    const QString text = QString::fromLatin1(info.readAllStandardOutput());
    auto field = [&](const char* name) {
        const QRegularExpression pattern(QStringLiteral("%1:\\s*(-?\\d+)").arg(QLatin1String(name)));
        return pattern.match(text).captured(1).toInt();
    };
    return QRect(
        field("Absolute upper-left X"), field("Absolute upper-left Y"), field("Width"), field("Height"));
}

TEST(ClayPreview, OneWindowOfTwoWheelsAndNothingElseOfTheProgram)
{
    TOVREN_REQUIRE(QuillvoxUnderTest::missingProgram());
    TOVREN_REQUIRE(TestSupport::missingProgram(QStringLiteral("xdotool")));
    TOVREN_REQUIRE(TestSupport::missingSessionBus());
    TestSupport::PrivateDisplay display(TestSupport::PrivateDisplay::Compositor::Xcompmgr);
    TOVREN_REQUIRE(display.missing());

    TestSupport::TempDir home;
    QProcessEnvironment env = display.environment();
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.file(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.file(QStringLiteral("data")));
    QProcess program;
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    program.start(QuillvoxUnderTest::programPath(), { QStringLiteral("--clay-preview") });
    ASSERT_TRUE(program.waitForStarted());

    std::optional<QRect> frame;
    ASSERT_TRUE(TestSupport::waitUntil(
        [&] {
            return (frame = windowNamed(env, QStringLiteral("Quillvox Clay \u2014 visual check")))
                .has_value();
        },
        std::chrono::seconds(10)))
        << "no window titled as the visual check";
    EXPECT_EQ(frame->size(), QSize(680, 420));

    // Two 210-point wheels 90 apart in the middle of the window: centres at x 190 and 490.
    const QPoint first = frame->topLeft() + QPoint(190, 210);
    const QPoint second = frame->topLeft() + QPoint(490, 210);
    QImage screen;
    ASSERT_TRUE(TestSupport::waitUntil([&] {
        screen = display.grab();
        return isHighlight(screen.pixel(first + QPoint(0, -25)))
            && isHighlight(screen.pixel(second + QPoint(60, 22)));
    })) << "the first wheel's hub and the second wheel's east petal are chosen";
    EXPECT_FALSE(isHighlight(screen.pixel(second + QPoint(0, -25)))) << "the second hub is not";
    EXPECT_FALSE(isHighlight(screen.pixel(first + QPoint(60, 22)))) << "the first east petal is not";
    // The tooltips come half a second after the wheels show; the picture is taken with them.
    QTest::qWait(800);
    const QString folder = QStringLiteral(TOVREN_TEST_OUTPUT);
    QDir().mkpath(folder);
    display.grab().copy(*frame).save(folder + QStringLiteral("/ClayPreview.png"));

    EXPECT_FALSE(QDBusConnection::sessionBus().interface()->isServiceRegistered(
        QString::fromLatin1(QuillvoxUnderTest::kDBusName)))
        << "the preview is not the program: it holds no name";
    program.terminate();
    ASSERT_TRUE(program.waitForFinished(5000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
}

} // namespace
