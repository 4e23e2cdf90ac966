/*
 * Runs the mute worker against a fake backend and compares the backend's call list, the answers
 * and the captured log lines. The call list is cumulative, so later expectations repeat what came
 * before: restore comes once, ahead of the first request, and a second begin adds no other.
 * Requests are served apart from the caller, so the tests wait for an answer, call drain() or
 * destroy the worker before they look.
 */
#include "Quillvox/Services/Sound/SelectiveAudioMuteWorker.h"

#include "Platform/Fake/FakeSelectiveAudioMuting.h"
#include "support/LogCapture.h"
#include "support/TestSupport.h"

#include <QCoreApplication>

namespace {

QStringList muteLines(const TestSupport::LogCapture& log)
{
    QStringList lines;
    for (const QString& line : log.lines()) {
        // 41 is the length of this prefix with its colon and space, so the two have to change
        // together.
        if (line.startsWith(QStringLiteral("com.larkwen.quillvox.SelectiveAudioMute: ")))
            lines.append(line.mid(41));
    }
    return lines;
}

const QString kRestore = QStringLiteral("restore"); // what a crashed run left muted comes back first
const QString kStart = QStringLiteral("start %1").arg(QCoreApplication::applicationPid());

TEST(SelectiveAudioMuteWorker, beginReportsWhetherMutingRuns)
{
    TestSupport::LogCapture log;
    Platform::FakeSelectiveAudioMuting backend;
    SelectiveAudioMuteWorker worker(backend);
    QObject context;
    std::optional<bool> answer;
    worker.begin(&context, [&](bool muting) { answer = muting; });
    ASSERT_TRUE(TestSupport::waitUntil([&] { return answer.has_value(); }));
    EXPECT_TRUE(*answer);
    EXPECT_EQ(backend.calls(), (QStringList { kRestore, kStart }));
    ASSERT_EQ(muteLines(log).size(), 1);
    EXPECT_TRUE(muteLines(log)[0].startsWith(QStringLiteral("selective-mute-ready setup-ms=")));

    // A failure is cleared up, logged and answered false; it never reaches the user.
    backend.setFailure(Platform::SelectiveAudioMuteFailure { QStringLiteral("connect to sound server"), 6 });
    // Cleared so that the next wait cannot be satisfied by the first answer.
    answer.reset();
    worker.begin(&context, [&](bool muting) { answer = muting; });
    ASSERT_TRUE(TestSupport::waitUntil([&] { return answer.has_value(); }));
    EXPECT_FALSE(*answer);
    EXPECT_EQ(backend.calls(), (QStringList { kRestore, kStart, kStart, QStringLiteral("stop") }));
    EXPECT_EQ(muteLines(log).last(),
        QStringLiteral("selective-mute-unavailable: connect to sound server failed (status 6)"));
}

TEST(SelectiveAudioMuteWorker, stopIsServedAfterASetUpInProgress)
{
    TestSupport::LogCapture log;
    Platform::FakeSelectiveAudioMuting backend;
    SelectiveAudioMuteWorker worker(backend);
    worker.stop(); // nothing running: nothing to say either
    worker.drain();
    EXPECT_EQ(muteLines(log), QStringList {});

    backend.setStartGate(true);
    QObject context;
    std::optional<bool> answer;
    worker.begin(&context, [&](bool muting) { answer = muting; });
    // The gate holds the start open, so the stop below is certain to arrive while set-up is in
    // progress.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return backend.isStarting(); }));
    worker.stop();
    backend.setStartGate(false);
    worker.drain();
    EXPECT_EQ(
        backend.calls(), (QStringList { kRestore, QStringLiteral("stop"), kStart, QStringLiteral("stop") }));
    // The answer is true although a stop was already waiting: set-up itself succeeded, and the
    // stop then ran as a request of its own.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return answer.has_value(); }));
    EXPECT_TRUE(*answer);
    EXPECT_EQ(muteLines(log).last(), QStringLiteral("selective-mute-restored"));
}

TEST(SelectiveAudioMuteWorker, destroyingTheWorkerServesWhatWasAsked)
{
    // Declared outside the block so that its calls can be read after the worker is gone. Nothing
    // calls drain(), so the destructor has to serve both requests.
    Platform::FakeSelectiveAudioMuting backend;
    {
        SelectiveAudioMuteWorker worker(backend);
        worker.begin(nullptr, {});
        worker.stop();
    }
    EXPECT_EQ(backend.calls(), (QStringList { kRestore, kStart, QStringLiteral("stop") }));
}

} // namespace
