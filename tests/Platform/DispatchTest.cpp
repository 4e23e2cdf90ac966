#include "Platform/Generation.h"
#include "Platform/MainThread.h"
#include "Platform/SerialQueue.h"
#include "support/TestSupport.h"

#include <QThread>

#include <atomic>
#include <mutex>
#include <vector>

TEST(SerialQueue, RunsJobsInOrderOnItsOwnNamedThread)
{
    std::vector<int> order;
    std::mutex mutex;
    QString threadName;
    {
        Platform::SerialQueue queue(QStringLiteral("com.larkwen.test.queue"));
        for (int i = 0; i < 100; ++i) {
            queue.post([&, i] {
                std::lock_guard lock(mutex);
                order.push_back(i);
                threadName = QThread::currentThread()->objectName();
                EXPECT_FALSE(Platform::isMainThread());
            });
        }
        queue.drain();
        std::lock_guard lock(mutex);
        EXPECT_EQ(order.size(), 100u);
    }
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(order[i], i);
    EXPECT_EQ(threadName, QStringLiteral("com.larkwen.test.queue"));
}

TEST(SerialQueue, DestructionRunsWhatWasPosted)
{
    std::atomic<int> ran{0};
    {
        Platform::SerialQueue queue(QStringLiteral("drain"));
        for (int i = 0; i < 10; ++i)
            queue.post([&] { ++ran; });
    }
    EXPECT_EQ(ran.load(), 10);
}

TEST(MainThread, HopsBackToTheMainThreadAndSkipsDeadContexts)
{
    Platform::SerialQueue queue(QStringLiteral("hop"));
    bool onMain = false;
    bool deadRan = false;
    auto* dead = new QObject;
    queue.runAndWait([&] {
        Platform::postToMain([&] { onMain = Platform::isMainThread(); });
        Platform::postTo(dead, [&] { deadRan = true; });
    });
    delete dead;
    ASSERT_TRUE(TestSupport::waitUntil([&] { return onMain; }));
    TestSupport::drainEvents();
    EXPECT_FALSE(deadRan);
}

TEST(Generation, OnlyTheNewestTokenIsCurrent)
{
    Platform::Generation generation;
    const auto first = generation.advance();
    EXPECT_TRUE(generation.isCurrent(first));
    const auto second = generation.advance();
    EXPECT_FALSE(generation.isCurrent(first));
    EXPECT_TRUE(generation.isCurrent(second));

    Platform::CancellationToken token;
    const auto copy = token;
    EXPECT_FALSE(copy.isCancelled());
    token.cancel();
    EXPECT_TRUE(copy.isCancelled());
}
