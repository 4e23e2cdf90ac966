// The question Escape asks about a long recording, as its user meets it on the test desktop: it
// belongs to the recording it was asked about. Stopping that recording from the menu closes it,
// and an answer can never end the next recording. The program's menu is reached through the
// panel's status area, its buttons over AT-SPI, keys with xdotool.
#include "DesktopUserFixture.h"
#include "QuillvoxProcessFixture.h"
#include "support/TestSupport.h"

#include <QFileInfo>

using namespace std::chrono_literals;

namespace {

const QString kButton = QStringLiteral("push button");

class DiscardPromptEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        TOVREN_REQUIRE(QuillvoxUnderTest::missingProgram());
        TOVREN_REQUIRE(TestSupport::missingDisplay());
        TOVREN_REQUIRE(TestSupport::missingAtSpi());
        TOVREN_REQUIRE(TestSupport::missingProgram(QStringLiteral("xdotool")));
        const auto panel = statusArea.start();
        ASSERT_FALSE(panel) << panel->toStdString();
        quillvox = std::make_unique<QuillvoxUnderTest>(dir.file(QStringLiteral("user")));
        const auto installed = quillvox->installSpeechModel();
        ASSERT_FALSE(installed) << installed->toStdString();
        quillvox->writeSettings(false, false);
        const auto started = quillvox->start();
        ASSERT_FALSE(started) << started->toStdString();
        ASSERT_TRUE(statusArea.itemOf(quillvox->pid(), 20000)) << quillvox->log().toStdString();
    }

    void TearDown() override
    {
        if (quillvox && quillvox->isRunning())
            quillvox->terminate();
    }

    void startRecording()
    {
        const int from = quillvox->lineCount();
        const auto chosen = statusArea.choose(quillvox->pid(), QStringLiteral("Start Recording"));
        ASSERT_FALSE(chosen) << chosen->toStdString();
        ASSERT_TRUE(quillvox->waitForLine(QStringLiteral("stage=audioReady"), from, 20000))
            << "no recording started\n"
            << quillvox->log().toStdString();
    }
    bool recording()
    {
        const auto labels = statusArea.menuLabels(quillvox->pid());
        return labels && labels->contains(QStringLiteral("Stop Recording"));
    }
    std::optional<QRect> discardButton()
    {
        return controlFrame(quillvox->pid(), kButton, QStringLiteral("Discard"));
    }

    TestSupport::TempDir dir;
    StatusAreaUnderTest statusArea;
    std::unique_ptr<QuillvoxUnderTest> quillvox;
};

TEST_F(DiscardPromptEndToEnd, TheQuestionClosesWithItsRecordingAndNeverEndsTheNextOne)
{
    startRecording();
    // Past the half minute after which Escape asks rather than discards.
    TestSupport::waitUntil([] { return false; }, 31s);
    ASSERT_TRUE(typeKeys(QStringLiteral("Escape")));
    std::optional<QRect> discard;
    ASSERT_TRUE(TestSupport::waitUntil([&] { return (discard = discardButton()).has_value(); }, 10s))
        << "Escape asked nothing\n"
        << quillvox->log().toStdString();
    if (const auto window = findWindow(quillvox->pid(), QStringLiteral("^Quillvox$"), 2000))
        saveWindowShot(*window, QStringLiteral("Discard-question"));
    ASSERT_TRUE(recording()) << "the recording goes on while the question is open";

    // Stopped from the menu while the question is open: the question goes with its recording.
    const auto stopped = statusArea.choose(quillvox->pid(), QStringLiteral("Stop Recording"));
    ASSERT_FALSE(stopped) << stopped->toStdString();
    EXPECT_TRUE(TestSupport::waitUntil([&] { return !discardButton(); }, 10s))
        << "the question stayed after its recording ended";
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !recording(); }, 20s)) << "the recording did not stop\n"
                                                                           << quillvox->log().toStdString();

    // The next recording: a click where the old question's button was, if it is still there,
    // ends nothing.
    startRecording();
    if (const auto stale = discardButton())
        clickAt(*stale);
    TestSupport::waitUntil([] { return false; }, 1500ms);
    EXPECT_TRUE(recording()) << "an answer to the old question ended the new recording";
    const auto thoughts = quillvox->thoughts();
    ASSERT_TRUE(thoughts);
    for (const auto& thought : *thoughts) {
        const auto audio = quillvox->audioPath(thought);
        EXPECT_TRUE(audio.isEmpty() || QFileInfo::exists(audio)) << "a recording's audio was deleted";
    }
}

} // namespace
