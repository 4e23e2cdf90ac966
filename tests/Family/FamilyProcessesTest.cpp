#include "support/TestSupport.h"

#include <QFile>
#include <QProcess>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <memory>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using TestSupport::waitUntil;

namespace {

struct Event {
    QByteArray name;
    long long at;
    QList<QByteArray> rest;
};

// One family program in its own process, and the events it reported.
struct PeerProcess {
    QString role;
    QProcess process;
    std::vector<Event> events;

    void collect()
    {
        while (process.canReadLine()) {
            const QList<QByteArray> fields = process.readLine().trimmed().split(' ');
            if (fields.size() >= 2)
                events.push_back({ fields[0], fields[1].toLongLong(), fields.mid(2) });
        }
    }
    int count(const char* name, long long after = 0) const
    {
        return int(std::count_if(
            events.begin(), events.end(), [&](const Event& e) { return e.name == name && e.at > after; }));
    }
    // Holding the input: a grant not yet followed by a revoke.
    bool holding() const
    {
        bool held = false;
        for (const auto& e : events) {
            if (e.name == "grant")
                held = true;
            else if (e.name == "revoke")
                held = false;
        }
        return held;
    }
};

// The pids that hold a lock on the file, as the kernel lists them.
QList<qint64> lockHolders(const QString& path)
{
    struct stat info { };
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return {};
    QFile locks(QStringLiteral("/proc/locks"));
    if (!locks.open(QIODevice::ReadOnly))
        return {};
    const QByteArray inodeSuffix = ':' + QByteArray::number(qulonglong(info.st_ino));
    QList<qint64> pids;
    for (const QByteArray& line : locks.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() >= 6 && fields[1] == "FLOCK" && fields[5].endsWith(inodeSuffix))
            pids.push_back(fields[4].toLongLong());
    }
    return pids;
}

} // namespace

// Three programs in three processes; the broker is killed outright. A survivor is elected and
// the input reaches exactly one survivor, and no two programs ever hold "input.lock" at once.
TEST(FamilyProcesses, BrokerKilledInputReachesOneSurvivor)
{
    const QString program = TestSupport::siblingProgram(QStringLiteral("family_test_peer"));
    TOVREN_REQUIRE(TestSupport::missingProgram(program));
    TestSupport::TempDir dir;
    const QString folder = dir.file(QStringLiteral("family"));
    const QString inputLock = folder + QStringLiteral("/input.lock");

    std::vector<std::unique_ptr<PeerProcess>> peers;
    const auto launch = [&](const QString& role) -> PeerProcess& {
        peers.push_back(std::make_unique<PeerProcess>());
        auto& peer = *peers.back();
        peer.role = role;
        peer.process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        peer.process.start(program, { role, folder });
        return peer;
    };
    int mostHolders = 0;
    const auto observe = [&] {
        for (auto& p : peers)
            p->collect();
        mostHolders = std::max(mostHolders, int(lockHolders(inputLock).size()));
    };
    const auto killAll = [&] {
        for (auto& p : peers) {
            p->process.kill();
            p->process.waitForFinished(5000);
        }
    };

    auto& flow = launch(QStringLiteral("flow"));
    ASSERT_TRUE(waitUntil(
        [&] {
            observe();
            return flow.count("broker") == 1 && flow.holding();
        },
        std::chrono::seconds(30)));
    auto& clip = launch(QStringLiteral("clip"));
    auto& shot = launch(QStringLiteral("shot"));
    // Both see a ready screenshot program: both are linked and announced.
    ASSERT_TRUE(waitUntil(
        [&] {
            observe();
            const auto sawShot = [](const PeerProcess& p) {
                const auto last = std::find_if(p.events.rbegin(), p.events.rend(),
                    [](const Event& e) { return e.name == "shot-ready"; });
                return last != p.events.rend() && last->rest.value(0) == "1";
            };
            return sawShot(clip) && sawShot(shot);
        },
        std::chrono::seconds(30)));
    EXPECT_TRUE(flow.holding());
    EXPECT_EQ(clip.count("grant") + shot.count("grant"), 0);

    const long long killedAt = TestSupport::monotonicNanoseconds();
    flow.process.kill(); // SIGKILL: no teardown, the kernel frees its locks
    flow.process.waitForFinished(5000);

    // The preferred survivor (the clipboard program) ends up holding the input, and only it.
    ASSERT_TRUE(waitUntil(
        [&] {
            observe();
            return clip.holding() && !shot.holding();
        },
        std::chrono::seconds(30)));
    long long firstGrant = 0;
    for (const auto* p : { &clip, &shot }) {
        for (const auto& e : p->events) {
            if (e.name == "grant" && e.at > killedAt && (firstGrant == 0 || e.at < firstGrant))
                firstGrant = e.at;
            // At the moment of every grant, no other process held the lock.
            if (e.name == "grant") {
                EXPECT_EQ(e.rest.value(0), "0") << p->role.toStdString();
            }
        }
    }
    EXPECT_LE(firstGrant - killedAt, 2000000000LL)
        << "first grant after " << (firstGrant - killedAt) / 1000000 << " ms";
    EXPECT_EQ(clip.count("disconnect", killedAt), 1);
    EXPECT_EQ(shot.count("disconnect", killedAt), 1);
    // Each reports becoming broker within a moment of it; exactly one of them does.
    EXPECT_TRUE(waitUntil([&] {
        observe();
        return clip.count("broker") + shot.count("broker") >= 1;
    }));
    EXPECT_EQ(clip.count("broker") + shot.count("broker"), 1);
    const QList<qint64> holders = lockHolders(inputLock);
    ASSERT_EQ(holders.size(), 1);
    EXPECT_EQ(holders[0], clip.process.processId());
    EXPECT_LE(mostHolders, 1);
    killAll();
}

// Election does not wait for the main thread: while another process holds "broker.lock", a
// program retries every second on its transport queue, and takes the lock at the first tick
// after it is let go even though its main thread is busy the whole time.
TEST(FamilyProcesses, ElectionGoesOnWhileTheMainThreadIsBusy)
{
    const QString program = TestSupport::siblingProgram(QStringLiteral("family_test_peer"));
    TOVREN_REQUIRE(TestSupport::missingProgram(program));
    TestSupport::TempDir dir;
    const QString folder = dir.file(QStringLiteral("family"));
    ASSERT_EQ(::mkdir(QFile::encodeName(folder).constData(), 0700), 0);
    const QString brokerLock = folder + QStringLiteral("/broker.lock");
    const int held = ::open(QFile::encodeName(brokerLock).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);

    PeerProcess shot;
    shot.process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    shot.process.start(program, { QStringLiteral("shot"), folder });
    ASSERT_TRUE(shot.process.waitForStarted(10000));
    // Let it try and fail at least once, then keep its main thread busy for four seconds.
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(brokerLock) && lockHolders(brokerLock).size() == 1; }));
    shot.process.write("block 4000\n");
    ASSERT_TRUE(waitUntil(
        [&] {
            shot.collect();
            return shot.count("blocked") == 1;
        },
        std::chrono::seconds(10)));
    ::close(held);

    long long electedAt = 0;
    ASSERT_TRUE(waitUntil(
        [&] {
            if (lockHolders(brokerLock).contains(shot.process.processId()))
                electedAt = TestSupport::monotonicNanoseconds();
            return electedAt != 0;
        },
        std::chrono::seconds(10)));
    ASSERT_TRUE(waitUntil(
        [&] {
            shot.collect();
            return shot.count("unblocked") == 1;
        },
        std::chrono::seconds(10)));
    long long unblockedAt = 0;
    for (const auto& e : shot.events)
        unblockedAt = e.name == "unblocked" ? e.at : unblockedAt;
    EXPECT_LT(electedAt, unblockedAt)
        << "elected " << (electedAt - unblockedAt) / 1000000 << " ms after the main thread was free again";
    shot.process.kill();
    shot.process.waitForFinished(5000);
}
