/*
 * Drives the finalization queue against a store on disk and a fake transcriber that answers only
 * when told. A test saves recordings, queues them, lets the event loop start a job, hands over an
 * answer, then compares the stored thoughts, the ids still queued and the two callback logs.
 * Queueing marks a thought at once, but transcription starts only from the event loop, so letRun()
 * must come before an answer. The cases cover order, capacity, refused writes, kept or dropped
 * audio, deletion during a job and cancelling.
 */
#include "Quillvox/Services/Speech/ThoughtFinalizationQueue.h"

#include "FakeTranscriber.h"
#include "Platform/Linux/SndfileAudioFiles.h"
#include "StoreFixture.h"

#include <QDir>
#include <QFile>
#include <vector>

using namespace Quillvox;
using QuillvoxTesting::FakeTranscriber;

namespace {

class ThoughtFinalizationQueueTest : public QuillvoxTesting::StoreFixture {
protected:
    // The queue is built on the store, so store is declared before queue and outlives it. Both
    // callbacks only append, which lets a test check what was reported and also that nothing was.
    void SetUp() override
    {
        store = openStore();
        ASSERT_FALSE(store->loadError());
        queue = std::make_unique<ThoughtFinalizationQueue>(*store, transcriber, audioFiles, nullptr);
        queue->onChange = [this](const QList<QUuid>& ids) { changes.append(ids); };
        queue->onFinished = [this](const QUuid& id, const std::optional<StoreError>& error) {
            finished.append({ id, error });
        };
    }

    // A saved recording with sound (or with nothing but silence) and its thought.
    Thought saved(bool silent = false)
    {
        const QString path = audioFile(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + ".caf");
        if (silent) {
            auto writer = audioFiles.createForWriting(path, 16000, 1);
            // 1600 samples at a rate of 16000 make 0.1 s, the length given to beginThought below.
            const std::vector<float> zeros(1600, 0.0f);
            writer->write(zeros.data(), static_cast<qint64>(zeros.size()));
            writer->close();
        } else {
            QuillvoxTesting::writeRecording(path, 4800);
        }
        auto thought = store->beginThought(path, 0.1, QLocale(QStringLiteral("en_US")));
        // This is EXPECT because a fatal ASSERT cannot be used in a function that returns a value.
        EXPECT_TRUE(thought.ok());
        return thought.value();
    }
    // The path comes from the copy passed in, so it can still be asked for after the thought was
    // deleted.
    QString pathOf(const Thought& thought) const { return *store->audioPath(thought); }
    // False with an ok result means the queue turned the thought down. A store error is a failed
    // result instead, so the test that expects one calls queue->enqueue directly.
    bool enqueue(const Thought& thought)
    {
        auto queued = queue->enqueue(thought, pathOf(thought));
        EXPECT_TRUE(queued.ok());
        return queued.ok() && queued.value();
    }
    // Returns a copy that later store changes do not touch, or nothing once the thought is
    // deleted.
    std::optional<Thought> stored(const QUuid& id) const
    {
        for (const Thought& t : store->thoughts()) {
            if (t.id == id)
                return t;
        }
        return std::nullopt;
    }
    // Runs the job that was started from the event loop.
    void letRun() { TestSupport::drainEvents(); }
    // The count covers everything since finished was last cleared, not just what arrives during
    // the wait.
    bool waitForFinished(int count)
    {
        return TestSupport::waitUntil([&] { return finished.size() >= count; });
    }

    Platform::SndfileAudioFiles audioFiles;
    FakeTranscriber transcriber;
    std::unique_ptr<ThoughtStore> store;
    std::unique_ptr<ThoughtFinalizationQueue> queue;
    QList<QList<QUuid>> changes;
    QList<std::pair<QUuid, std::optional<StoreError>>> finished;
};

} // namespace

TEST_F(ThoughtFinalizationQueueTest, RunsOneJobAtATimeInQueueOrder)
{
    const Thought a = saved(), b = saved(), c = saved();
    ASSERT_TRUE(enqueue(a));
    ASSERT_TRUE(enqueue(b));
    ASSERT_TRUE(enqueue(c));
    EXPECT_EQ(queue->ids(), (QList<QUuid> { a.id, b.id, c.id }));
    EXPECT_EQ(changes.last(), (QList<QUuid> { a.id, b.id, c.id }));
    letRun();
    ASSERT_EQ(transcriber.calls.size(), 1);
    EXPECT_EQ(transcriber.calls[0].path, pathOf(a));
    EXPECT_EQ(transcriber.calls[0].locale.name(), QStringLiteral("en_US"));
    // b has not started, yet it is already marked: the state changes on queueing, not when the job
    // begins.
    EXPECT_EQ(stored(b.id)->state, ThoughtState::transcribing);

    transcriber.answer(QStringLiteral("  first words "));
    EXPECT_EQ(stored(a.id)->state, ThoughtState::ready);
    EXPECT_EQ(stored(a.id)->transcript, QStringLiteral("first words"));
    ASSERT_EQ(finished.size(), 1);
    EXPECT_EQ(finished[0].first, a.id);
    EXPECT_FALSE(finished[0].second);
    EXPECT_EQ(queue->ids(), (QList<QUuid> { b.id, c.id }));
    // The next job is also started from the event loop, so the second call appears only after
    // this.
    letRun();
    ASSERT_EQ(transcriber.calls.size(), 2);
    EXPECT_EQ(transcriber.calls[1].path, pathOf(b));
}

TEST_F(ThoughtFinalizationQueueTest, RefusesADuplicateAndTheSeventeenth)
{
    QList<Thought> accepted;
    for (int i = 0; i < ThoughtFinalizationQueue::kCapacity; ++i) {
        accepted.append(saved());
        ASSERT_TRUE(enqueue(accepted.last()));
    }
    const int changeCount = changes.size();
    // A duplicate must be recognised before the capacity check. The queue is full here, and
    // treating accepted[3] as one too many would mark it failed, which the loop at the end rules
    // out.
    EXPECT_FALSE(enqueue(accepted[3]));
    EXPECT_EQ(changes.size(), changeCount);

    const Thought extra = saved();
    EXPECT_FALSE(enqueue(extra));
    EXPECT_EQ(stored(extra.id)->state, ThoughtState::failed);
    EXPECT_EQ(stored(extra.id)->errorMessage, ThoughtFinalizationQueue::kQueueFullMessage);
    EXPECT_EQ(queue->ids().size(), 16);
    for (const Thought& t : accepted)
        EXPECT_EQ(stored(t.id)->state, ThoughtState::transcribing);
    EXPECT_TRUE(QFile::exists(pathOf(extra)));
}

TEST_F(ThoughtFinalizationQueueTest, AStoreThatCannotMarkTranscribingQueuesNothing)
{
    const Thought a = saved();
    // Set only after saved(), because beginThought has to write the list too.
    files->refuseListWrites = true;
    auto queued = queue->enqueue(a, pathOf(a));
    ASSERT_FALSE(queued.ok());
    EXPECT_TRUE(queue->ids().isEmpty());
    EXPECT_TRUE(changes.isEmpty());
}

TEST_F(ThoughtFinalizationQueueTest, FailuresKeepTheAudioOrDropASilentRecording)
{
    struct Case {
        const char* name;
        bool silent;
        bool preservedWords;
        bool refuseDeletion; // the journal cannot be read, so the deletion is refused
        SpeechResult<QString> answer;
        bool deleted;
        QString messageStart;
    };
    // Only a blank answer for a silent recording with no kept words deletes the thought. Sound,
    // kept words or a refused deletion each leave it failed with its audio. messageStart is
    // compared with the whole message.
    const Case cases[] = {
        { "blank text, silent recording", true, false, false, QStringLiteral(" \n"), true, {} },
        { "blank text, sound", false, false, false, QStringLiteral(""), false,
            "Audio kept; retry from History. No speech detected. Audio kept in History. "
            "[Quillvox.OutboxCompletionError:0]" },
        { "engine error, silent but words kept", true, true, false,
            SpeechFailure::other(QStringLiteral("Decoder broke")), false,
            "Audio kept; retry from History. Decoder broke [Quillvox.SpeechEngine:1]" },
        { "busy transcriber, sound", false, false, false, SpeechFailure::local(LocalSpeechError::busy()),
            false,
            "Audio kept; retry from History. Finishing the previous recording. Your audio is kept for retry. "
            "[Quillvox.LocalSpeechError:4]" },
        { "silent, the deletion refused", true, false, true, QStringLiteral(""), false,
            "No speech detected. Audio kept in History." },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The queue and store are shared by all rounds, so old results must go before waiting for
        // one and reading finished[0].
        finished.clear();
        Thought t = saved(c.silent);
        if (c.preservedWords) {
            ASSERT_FALSE(store->preservePreview(t.id, QStringLiteral("live words")));
        }
        ASSERT_TRUE(enqueue(t));
        letRun();
        // A plain start makes no journal folder, so it is made here to give refuseListing
        // something to refuse.
        QDir().mkpath(journalFolder());
        // The refusal stays on until the job has finished, since the deletion follows the answer.
        files->refuseListing = c.refuseDeletion;
        transcriber.answer(c.answer);
        ASSERT_TRUE(waitForFinished(1));
        files->refuseListing = false;
        if (c.deleted) {
            EXPECT_FALSE(stored(t.id));
            EXPECT_FALSE(QFile::exists(pathOf(t)));
            EXPECT_FALSE(finished[0].second);
        } else {
            ASSERT_TRUE(stored(t.id));
            EXPECT_EQ(stored(t.id)->state, ThoughtState::failed);
            EXPECT_EQ(stored(t.id)->errorMessage, c.messageStart);
            EXPECT_TRUE(QFile::exists(pathOf(t)));
            EXPECT_TRUE(finished[0].second);
        }
        EXPECT_TRUE(queue->ids().isEmpty());
    }
}

TEST_F(ThoughtFinalizationQueueTest, AThoughtDeletedWhileRunningEndsWithAnError)
{
    const Thought a = saved();
    ASSERT_TRUE(enqueue(a));
    letRun();
    // No error means the deletion went through although the job is still running. The answer below
    // then has no thought to go to and must not bring it back.
    ASSERT_FALSE(store->deleteThought(a.id));
    transcriber.answer(QStringLiteral("words"));
    ASSERT_TRUE(waitForFinished(1));
    EXPECT_TRUE(finished[0].second);
    EXPECT_FALSE(stored(a.id));
}

TEST_F(ThoughtFinalizationQueueTest, CancellingFailsEveryThoughtAndDropsLateResults)
{
    const Thought a = saved(), b = saved();
    ASSERT_TRUE(enqueue(a));
    ASSERT_TRUE(enqueue(b));
    // Starts a only, so cancelAll() meets one running and one waiting job but cancels the
    // transcriber once.
    letRun();
    queue->cancelAll();
    EXPECT_EQ(transcriber.cancels, 1);
    EXPECT_TRUE(changes.last().isEmpty());
    for (const Thought& t : { a, b }) {
        EXPECT_EQ(stored(t.id)->state, ThoughtState::failed);
        EXPECT_EQ(stored(t.id)->errorMessage, ThoughtFinalizationQueue::kStoppedMessage);
    }
    // The fake still answers the cancelled call. Neither the store nor onFinished may see that
    // answer.
    transcriber.answer(QStringLiteral("late words"));
    letRun();
    EXPECT_EQ(stored(a.id)->state, ThoughtState::failed);
    EXPECT_TRUE(finished.isEmpty());

    // Queueing again starts at once.
    ASSERT_TRUE(enqueue(a));
    letRun();
    // The calls are the cancelled run of a and its retry; b never reached the transcriber.
    ASSERT_EQ(transcriber.calls.size(), 2);
    transcriber.answer(QStringLiteral("words"));
    EXPECT_EQ(stored(a.id)->state, ThoughtState::ready);
    ASSERT_EQ(finished.size(), 1);
}

TEST_F(ThoughtFinalizationQueueTest, ACancelledJobThatHadNotStartedNeverTranscribes)
{
    const Thought a = saved();
    ASSERT_TRUE(enqueue(a));
    // The start is already due in the event loop, so when letRun() reaches it, it must find
    // nothing to do.
    queue->cancelAll();
    letRun();
    EXPECT_TRUE(transcriber.calls.isEmpty());
}
