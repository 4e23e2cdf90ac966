// Capture on the clipboard's change announcements and the gate, over a scripted pasteboard,
// with the real history store and worker.
#include "ControllerFixture.h"
#include "Platform/PrivateFiles.h"
#include "StashwellCore/ClipStoreError.h"
#include "support/LogCapture.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>
#include <atomic>
#include <future>

using Stashwell::AppController;

namespace {

// Holds the capture worker inside the pasteboard's first data read until released, as an owner
// that takes its time (or never answers) would.
struct SlowOwner {
    explicit SlowOwner(Platform::FakePasteboard& pasteboard)
    {
        auto released = m_release.get_future().share();
        pasteboard.beforeData = [this, released](int) {
            if (!m_entered.exchange(true))
                m_reading.set_value();
            released.wait();
        };
        m_waiting = m_reading.get_future();
    }
    ~SlowOwner() { release(); }
    bool reading() { return m_waiting.wait_for(std::chrono::seconds(5)) == std::future_status::ready; }
    void release()
    {
        if (!m_released.exchange(true))
            m_release.set_value();
    }

private:
    std::promise<void> m_release;
    std::promise<void> m_reading;
    std::future<void> m_waiting;
    std::atomic<bool> m_entered { false };
    std::atomic<bool> m_released { false };
};

TEST_F(ControllerFixture, EachNewCopyLandsInTheHistoryWithinATickNewestFirst)
{
    launch();
    copy(QStringLiteral("first"));
    settleCapture();
    copy(QStringLiteral("second"));
    settleCapture();
    // Nothing new: no job, nothing read.
    const int reads = pasteboard.typesCalls();
    settleCapture();
    EXPECT_EQ(pasteboard.typesCalls(), reads);
    EXPECT_EQ(historyTexts(), (QStringList { QStringLiteral("second"), QStringLiteral("first") }));
    EXPECT_EQ(store().records().front().sourceBundleID, QStringLiteral("org.example.Editor"));
    EXPECT_TRUE(model().status().isEmpty());
}

TEST_F(ControllerFixture, ACopyIsTakenOnItsAnnouncementAndNothingWakesTheProgramAtRest)
{
    launch();
    settleCapture();
    // At rest no timer waits: every change the program follows is announced.
    EXPECT_EQ(clock.activeTimerCount(), 0);
    EXPECT_EQ(accessibility.trustFollows, 1) << "trust is asked once, then followed";

    // The copy is taken when the clipboard announces it; the clock has not moved.
    copy(QStringLiteral("announced"));
    ASSERT_TRUE(TestSupport::waitUntil([&] {
        TestSupport::drainEvents();
        return !historyTexts().isEmpty() && !app().capture().isBusy();
    }));
    EXPECT_EQ(historyTexts(), QStringList { QStringLiteral("announced") });
    EXPECT_EQ(clock.activeTimerCount(), 0);

    // A copy announced while a job is still reading is taken as soon as that job ends.
    auto owner = std::make_unique<SlowOwner>(pasteboard);
    copy(QStringLiteral("slow"));
    TestSupport::drainEvents();
    ASSERT_TRUE(owner->reading());
    copy(QStringLiteral("made while the slow one was read"));
    owner->release();
    ASSERT_TRUE(TestSupport::waitUntil([&] {
        TestSupport::drainEvents();
        return !app().capture().isBusy() && app().capture().lastChange() == pasteboard.changeCount();
    }));
    EXPECT_EQ(historyTexts().front(), QStringLiteral("made while the slow one was read"));

    // Gone quiet: no announcement reaches a stopped program.
    app().stop();
    copy(QStringLiteral("after the stop"));
    TestSupport::drainEvents();
    EXPECT_FALSE(app().capture().isBusy());
    EXPECT_NE(app().capture().lastChange(), pasteboard.changeCount());
}

TEST_F(ControllerFixture, TrustIsFollowedAsTheDesktopAnnouncesIt)
{
    accessibility.trusted = false;
    launch();
    EXPECT_FALSE(model().accessReady());
    accessibility.setTrusted(true);
    EXPECT_TRUE(model().accessReady());
    accessibility.setTrusted(false);
    EXPECT_FALSE(model().accessReady());
    EXPECT_EQ(accessibility.trustFollows, 1);
}

TEST_F(ControllerFixture, WhatThePasteboardHoldsWhenCaptureBecomesPossibleIsNeverRecorded)
{
    copy(QStringLiteral("before launch"));
    launch();
    settleCapture();
    EXPECT_TRUE(historyTexts().isEmpty());

    // Locked, a copy is not recorded, and unlocking does not record it later either.
    sleep.lock();
    copy(QStringLiteral("while locked"));
    settleCapture();
    sleep.unlock();
    settleCapture();
    // Paused and resumed from the menu: the same.
    app().togglePause();
    copy(QStringLiteral("while paused"));
    settleCapture();
    app().togglePause();
    settleCapture();
    sleep.sleep();
    copy(QStringLiteral("while asleep"));
    sleep.wake();
    settleCapture();
    EXPECT_TRUE(historyTexts().isEmpty());

    copy(QStringLiteral("after"));
    settleCapture();
    EXPECT_EQ(historyTexts(), QStringList { QStringLiteral("after") });
}

TEST_F(ControllerFixture, NewsThatLeavesTheGateAsItWasPassesOverNoCopy)
{
    launch();
    settleCapture();
    // Each copy is announced, and before the program handles the announcement other news comes
    // that leaves the gate as it was: a screen that was never locked says it is unlocked (as
    // the desktop's first answer does), a wake without a sleep, a setting beside capture.
    const std::vector<std::pair<QString, std::function<void()>>> news {
        { QStringLiteral("before the unlock"), [&] { sleep.unlock(); } },
        { QStringLiteral("before the wake"), [&] { sleep.wake(); } },
        { QStringLiteral("before the reactions setting"),
            [&] { model().setReactionsEnabled(!model().reactionsEnabled()); } },
    };
    for (const auto& [text, tell] : news) {
        const auto gate = app().capture().gate().state();
        copy(text);
        tell();
        EXPECT_EQ(app().capture().gate().state().generation, gate.generation);
        settleCapture();
        EXPECT_EQ(historyTexts().value(0).toStdString(), text.toStdString());
    }
}

TEST_F(ControllerFixture, AJobDispatchedBeforeTheGateMovedRecordsNothing)
{
    launch();
    SlowOwner owner(pasteboard);
    copy(QStringLiteral("read while capture is switched off"));
    TestSupport::drainEvents();
    ASSERT_TRUE(owner.reading());
    const auto before = app().capture().gate().state();
    app().togglePause();
    EXPECT_EQ(app().capture().gate().state().generation, before.generation + 1);
    const auto handled = app().capture().lastChange();
    owner.release();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !app().capture().isBusy(); }));
    EXPECT_TRUE(historyTexts().isEmpty());
    // The late result changed nothing: what the synchronisation set still counts.
    EXPECT_EQ(app().capture().lastChange(), handled);
}

TEST_F(ControllerFixture, AnOwnerThatNeverAnswersHoldsUpNeitherTheTickNorTheChooser)
{
    launch();
    SlowOwner owner(pasteboard);
    copy(QStringLiteral("never delivered"));
    TestSupport::drainEvents();
    ASSERT_TRUE(owner.reading());

    // The main thread goes on: more copies dispatch nothing more, trust is followed, the
    // chooser opens and a lock closes it.
    copy(QStringLiteral("while the first is read"));
    TestSupport::drainEvents();
    accessibility.setTrusted(false);
    EXPECT_FALSE(model().accessReady());
    EXPECT_TRUE(app().capture().isBusy());
    app().chooserSession().openChooser();
    ASSERT_TRUE(panel->visible);
    sleep.lock();
    EXPECT_FALSE(panel->visible);
    EXPECT_FALSE(app().chooserSession().chooser());

    owner.release();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !app().capture().isBusy(); }));
    sleep.unlock();
    pasteboard.beforeData = nullptr;
    copy(QStringLiteral("next copy"));
    settleCapture();
    EXPECT_EQ(historyTexts(), QStringList { QStringLiteral("next copy") });
}

TEST_F(ControllerFixture, AFailedCopyIsReportedOnceAndNotTriedAgain)
{
    launch();
    pasteboard.undeliverable = { QStringLiteral("public.utf8-plain-text") };
    copy(QStringLiteral("cannot be delivered"));
    settleCapture();
    EXPECT_FALSE(model().status().isEmpty());
    const QStringList requests = pasteboard.dataRequests();
    model().setStatus(QString());
    settleCapture();
    settleCapture();
    EXPECT_EQ(pasteboard.dataRequests(), requests);
    EXPECT_TRUE(model().status().isEmpty());
    EXPECT_TRUE(historyTexts().isEmpty());
}

TEST_F(ControllerFixture, AHistoryOpensOffTheMainThreadAndACopyTakenMeanwhileJoinsIt)
{
    // A long history of the store's own making, short of the count it keeps. Written without
    // waiting for the disk at every clip, which the test does not need.
    const QString folder = dir.file(QStringLiteral("Stashwell"));
    constexpr int kStored = 400;
    {
        ClipStore writer(folder, ClipStoreConfiguration::standard(7, {}),
            [](const std::vector<Platform::FileContent>& newFiles, const QString& path,
                const QByteArray& data) -> std::optional<QString> {
                for (const Platform::FileContent& file : newFiles) {
                    QFile blob(file.path);
                    if (!blob.open(QIODevice::WriteOnly) || blob.write(file.data) != file.data.size())
                        return blob.errorString();
                }
                QFile file(path);
                if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size())
                    return file.errorString();
                return std::nullopt;
            });
        for (int i = 0; i < kStored; ++i) {
            const QDateTime copied = clock.wallNow().addSecs(i - kStored);
            writer.capture(ClipSnapshot { { ClipItem { { { QStringLiteral("public.utf8-plain-text"),
                                              QStringLiteral("stored clip %1").arg(i).toUtf8() } } } },
                               copied, QStringLiteral("org.example.Editor") },
                copied);
        }
    }

    // The opening is held before it reads anything.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> holding { false };
    Stashwell::AppOptions options;
    options.beforeHistoryOpening = [&] {
        holding = true;
        released.wait();
    };
    awaitHistory = false;
    launch(options);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return holding.load(); }));

    // The main loop goes on: its timer ticks, a copy is read at once and the chooser opens,
    // empty for now.
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(1);
    EXPECT_TRUE(TestSupport::waitUntil([&] { return ticks >= 10; }));
    copy(QStringLiteral("copied while the history opened"));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !pasteboard.dataRequests().isEmpty(); }));
    app().chooserSession().openChooser();
    ASSERT_TRUE(panel->visible);
    EXPECT_TRUE(model().items().isEmpty());
    EXPECT_TRUE(model().isOpening());
    EXPECT_FALSE(model().store());
    EXPECT_TRUE(app().capture().isBusy());

    release.set_value();
    ASSERT_TRUE(TestSupport::waitUntil(
        [&] { return !model().isOpening() && !app().capture().isBusy(); }, std::chrono::seconds(30)));
    TestSupport::drainEvents();

    // The whole history, with the copy in front; on disk as in memory.
    const QStringList texts = historyTexts();
    ASSERT_EQ(texts.size(), kStored + 1);
    EXPECT_EQ(texts.front(), QStringLiteral("copied while the history opened"));
    EXPECT_EQ(texts[1], QStringLiteral("stored clip %1").arg(kStored - 1));
    EXPECT_EQ(texts.back(), QStringLiteral("stored clip 0"));
    const QJsonArray onDisk
        = QJsonDocument::fromJson(TestSupport::fileBytes(folder + QStringLiteral("/history.json")))
              .object()
              .value(QStringLiteral("records"))
              .toArray();
    ASSERT_EQ(onDisk.size(), kStored + 1);
    EXPECT_EQ(onDisk.first().toObject().value(QStringLiteral("preview")).toString(),
        QStringLiteral("copied while the history opened"));
    // The chooser opened meanwhile shows the clips now.
    EXPECT_FALSE(model().items().isEmpty());
    EXPECT_EQ(model().items().front().text, QStringLiteral("copied while the history opened"));
    EXPECT_TRUE(model().status().isEmpty());
}

TEST_F(ControllerFixture, ADamagedOrNewerHistoryShowsItsErrorAndIsNeverWritten)
{
    struct Case {
        QByteArray manifest;
        ClipStoreError error;
    };
    const Case cases[] = {
        { "{\"version\": 1, \"records\": [", ClipStoreError::corruptStore },
        { "{\"version\": 2, \"records\": []}", ClipStoreError::unsupportedVersion },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.manifest.toStdString());
        TestSupport::TempDir history;
        QFile file(history.file(QStringLiteral("history.json")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.manifest);
        file.close();
        Stashwell::AppOptions options;
        options.dataRoot = history.path();
        launch(options);
        EXPECT_EQ(model().status(), message(c.error));
        EXPECT_FALSE(model().store());
        // Copies, the chooser and a choice find no history and change nothing on disk.
        copy(QStringLiteral("a copy"));
        settleCapture();
        app().chooserSession().openChooser();
        EXPECT_TRUE(model().items().isEmpty());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), c.manifest);
        file.close();
        controller.reset();
    }
}

} // namespace

namespace {

TEST_F(ControllerFixture, AHistoryThatCannotBeWrittenIsSaidOnceInTheLogAndInTheStatus)
{
    launch();
    // The disk is full: every write of the history fails with the system's reason.
    std::atomic<bool> full { true };
    TestSupport::TempDir folder;
    model().setStore(std::make_shared<ClipStore>(folder.path(), model().configuration(),
        [&full](const std::vector<Platform::FileContent>& newFiles, const QString& path,
            const QByteArray& data) -> std::optional<QString> {
            if (full)
                return QStringLiteral("Could not write %1: No space left on device").arg(path);
            return Platform::writeFilesThenReplace(newFiles, path, data);
        }));
    TestSupport::LogCapture log;
    for (const char* text : { "first while full", "second while full" }) {
        copy(QString::fromLatin1(text));
        settleCapture();
        EXPECT_TRUE(model().status().contains(QStringLiteral("No space left on device")))
            << model().status().toStdString();
    }
    EXPECT_EQ(log.lines().filter(QStringLiteral("Copies are not being recorded")).size(), 1)
        << log.lines().join('\n').toStdString();

    // Room again: copies are recorded; a new failure is said again.
    full = false;
    copy(QStringLiteral("with room"));
    settleCapture();
    EXPECT_EQ(historyTexts(), QStringList { QStringLiteral("with room") });
    full = true;
    copy(QStringLiteral("full again"));
    settleCapture();
    EXPECT_EQ(log.lines().filter(QStringLiteral("Copies are not being recorded")).size(), 2);
}

} // namespace
