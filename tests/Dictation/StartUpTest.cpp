// The dictation program right after it was started: it makes its parts over the first turns of
// its event loop, and a dictation held down as soon as it takes the keys is recorded and
// transcribed like any other, with each of its panels made once.
#include "QuillvoxProcessFixture.h"
#include "SpokenPhraseFixture.h"
#include "support/TestSupport.h"

#include <QProcess>

using namespace std::chrono_literals;

namespace {

// The windows on the display with this title, shown or not.
int windowsNamed(const QString& title)
{
    QProcess process;
    process.start(QStringLiteral("xdotool"),
        { QStringLiteral("search"), QStringLiteral("--name"), QStringLiteral("^%1$").arg(title) });
    if (!process.waitForFinished(10000))
        return -1;
    return int(QString::fromUtf8(process.readAllStandardOutput())
                   .split(QLatin1Char('\n'), Qt::SkipEmptyParts)
                   .size());
}

TEST(StartUp, ADictationHeldAsTheProgramStartsIsTranscribedAndEachPanelIsMadeOnce)
{
    TOVREN_REQUIRE(QuillvoxUnderTest::missingProgram());
    TOVREN_REQUIRE(TestSupport::missingDisplay());
    TOVREN_REQUIRE(TestSupport::missingPulseAudio());
    TOVREN_REQUIRE(missingSpeechTools());
    TOVREN_REQUIRE(TestSupport::missingProgram(QStringLiteral("xdotool")));
    TestSupport::TempDir dir;
    QuillvoxUnderTest quillvox(dir.file(QStringLiteral("user")));
    const auto installed = quillvox.installSpeechModel();
    ASSERT_FALSE(installed) << installed->toStdString();
    quillvox.writeSettings(/*pasteOnStop=*/false, /*copyOnStop=*/false);
    const QString wav = dir.file(QStringLiteral("first.wav"));
    const auto made = SpokenPhrase::first().synthesise(wav);
    ASSERT_FALSE(made) << made->toStdString();

    // Held at once: nothing waits for the program to say it has started. The shortcut is pressed
    // again until the program has taken the keys.
    ASSERT_TRUE(quillvox.launch());
    QString error;
    ASSERT_TRUE(quillvox.dictate(wav, &error)) << error.toStdString();

    std::optional<Quillvox::Thought> thought;
    ASSERT_TRUE(TestSupport::waitUntil(
        [&] {
            const auto thoughts = quillvox.thoughts();
            if (!thoughts || thoughts->size() != 1
                || thoughts->first().state == Quillvox::ThoughtState::transcribing)
                return false;
            thought = thoughts->first();
            return true;
        },
        60s))
        << "the dictation was never transcribed\n"
        << quillvox.log().toStdString();
    EXPECT_EQ(thought->state, Quillvox::ThoughtState::ready)
        << thought->errorMessage.value_or(QString()).toStdString();
    EXPECT_EQ(SpokenPhrase::first().missingFrom(thought->transcript).join(QLatin1Char(' ')), QString())
        << "transcript \"" << thought->transcript.toStdString() << "\"";

    // The pill is on screen, and no panel of the start was made a second time.
    ASSERT_TRUE(TestSupport::waitUntil(
        [] { return QuillvoxUnderTest::shownWindow(QStringLiteral("Quillvox recorder")).has_value(); }, 15s))
        << quillvox.log().toStdString();
    EXPECT_EQ(windowsNamed(QStringLiteral("Quillvox recorder")), 1);
    for (const QString& title : { QStringLiteral("Quillvox thoughts"),
             QStringLiteral("Quillvox thoughts tab"), QStringLiteral("Quillvox wheel") }) {
        const int count = windowsNamed(title);
        EXPECT_TRUE(count == 0 || count == 1) << title.toStdString() << ": " << count << " windows";
    }
}

} // namespace
