// The recorder pill as its user moves it: dragged with the mouse to the left edge of the screen
// it snaps there, and the program finds it there again after a relaunch.
#include "QuillvoxProcessFixture.h"
#include "support/TestSupport.h"

#include <QGuiApplication>
#include <QScreen>

using namespace std::chrono_literals;

namespace {

const QString kPill = QStringLiteral("Quillvox recorder");

std::optional<QRect> waitForPill(
    const std::function<bool(const QRect&)>& done = [](const QRect&) { return true; })
{
    std::optional<QRect> found;
    TestSupport::waitUntil(
        [&] {
            found = QuillvoxUnderTest::shownWindow(kPill);
            return found && done(*found);
        },
        15s);
    return found && done(*found) ? found : std::nullopt;
}

TEST(PillPlacement, DraggedToTheLeftEdgeItSnapsAndStaysThereAfterARelaunch)
{
    TOVREN_REQUIRE(QuillvoxUnderTest::missingProgram());
    TOVREN_REQUIRE(TestSupport::missingDisplay());
    TOVREN_REQUIRE(TestSupport::missingProgram(QStringLiteral("xdotool")));
    TestSupport::TempDir dir;
    auto quillvox = std::make_unique<QuillvoxUnderTest>(dir.file(QStringLiteral("user")));
    const auto installed = quillvox->installSpeechModel();
    ASSERT_FALSE(installed) << installed->toStdString();
    quillvox->writeSettings(true, true);
    const auto started = quillvox->start();
    ASSERT_FALSE(started) << started->toStdString();

    // First launch: at the bottom centre of the visible area, 54 points above its inset edge.
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const auto first = waitForPill();
    ASSERT_TRUE(first) << quillvox->log().toStdString();
    EXPECT_EQ(first->size(), QSize(104, 50));
    EXPECT_NEAR(first->center().y(), area.bottom() - 10 - 54, 2);

    // Dropped a little off the left edge's resting place: it snaps and glides onto it.
    const QPoint leftRest(area.left() + 10 + 128, area.center().y());
    ASSERT_TRUE(QuillvoxUnderTest::dragPointer(first->center(), leftRest + QPoint(40, -25)));
    // Near the resting place, then still: the glide's last frames are a pixel or two short of it.
    std::optional<QRect> previous;
    const auto snapped = waitForPill([&](const QRect& r) {
        const bool still = previous == r;
        previous = r;
        return still && std::abs(r.center().x() - leftRest.x()) <= 2 && std::abs(r.center().y() - leftRest.y()) <= 2;
    });
    ASSERT_TRUE(snapped) << "the pill is at " << QuillvoxUnderTest::shownWindow(kPill).value_or(QRect()).x()
                         << "," << QuillvoxUnderTest::shownWindow(kPill).value_or(QRect()).y() << "\n"
                         << quillvox->log().toStdString();
    ASSERT_TRUE(TestSupport::waitUntil(
        [&] { return quillvox->settingsValue(QStringLiteral("recorder.anchor")) == QStringLiteral("left"); }, 5s));
    EXPECT_TRUE(quillvox->settingsValue(QStringLiteral("recorder.display")).isValid());

    const auto ended = quillvox->terminate();
    ASSERT_FALSE(ended) << ended->toStdString();
    quillvox = std::make_unique<QuillvoxUnderTest>(dir.file(QStringLiteral("user")));
    const auto again = quillvox->start();
    ASSERT_FALSE(again) << again->toStdString();
    const auto relaunched = waitForPill();
    ASSERT_TRUE(relaunched) << quillvox->log().toStdString();
    EXPECT_EQ(*relaunched, *snapped);
    const auto stopped = quillvox->terminate();
    EXPECT_FALSE(stopped) << stopped->toStdString();
}

} // namespace
