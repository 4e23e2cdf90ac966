/*
 * Runs several programs of the family in one process on a shared folder and checks how they elect
 * a broker, link to it and pass the input around. The broker holds broker.lock, the owner of the
 * input holds input.lock, and the programs meet at v1.sock. A test calls an operation on one
 * program and waits for the callback recorded by another, so each step has to be seen before the
 * next one builds on it. Retries and timeouts follow the test's clock and need tick(), while
 * traffic between the programs needs settle() or waitUntil().
 */
#include "RuntimeFixture.h"
#include "support/LogCapture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using TestSupport::waitUntil;

namespace {

// Whether some process holds the lock file's exclusive lock (probed from a fresh descriptor,
// which conflicts with every other open file description, ours included).
bool lockHeld(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CLOEXEC);
    // A lock file that is not there counts as not held, so the check also works before a first
    // start.
    if (fd < 0)
        return false;
    // The attempt does not wait. If it gets the lock, the close below gives it back.
    const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
    ::close(fd);
    return held;
}

// Looks at the path itself and not at what a link points to.
mode_t modeOf(const QString& path)
{
    struct stat info { };
    ::lstat(QFile::encodeName(path).constData(), &info);
    // Drops the file type and keeps the permission bits. If lstat fails, the zeroed struct gives
    // 0, which matches none of the expected modes.
    return info.st_mode & 07777;
}

// The unprivileged "nobody", to whom a test run as root hands a folder or a file.
constexpr uid_t kOtherUser = 65534;

class Runtime : public RuntimeFixture { };

} // namespace

TEST_F(Runtime, ALoneProgramBecomesBrokerLinksToItselfAndIsGranted)
{
    auto& flow = program(Role::flow);
    // No tick is needed here: a program that finds no broker takes the part itself when it starts.
    ASSERT_TRUE(waitUntil([&] { return flow.grants.size() == 1; }));
    EXPECT_TRUE(flow.runtime.isBroker());
    // An ordinary grant carries no point; only a capture brings one.
    EXPECT_FALSE(flow.grants[0].has_value());
    // Both ends were checked, and neither could have leaked into a program started meanwhile.
    EXPECT_GE(flow.identity.checkCount(), 2);
    EXPECT_EQ(flow.identity.inheritableChecks(), 0);
    EXPECT_TRUE(lockHeld(folder + "/input.lock"));
    EXPECT_TRUE(lockHeld(folder + "/broker.lock"));
    EXPECT_EQ(modeOf(folder), 0700u);
    EXPECT_EQ(modeOf(folder + "/broker.lock"), 0600u);
    EXPECT_EQ(modeOf(folder + "/input.lock"), 0600u);
    EXPECT_EQ(modeOf(folder + "/v1.sock"), 0600u);
    // The state reaches a lone program too, and reports the other two as not ready.
    ASSERT_TRUE(waitUntil([&] { return flow.shotReady.has_value(); }));
    EXPECT_FALSE(*flow.shotReady);
    EXPECT_FALSE(*flow.clipReady);

    // Starting again changes nothing; stopping lets go of every lock but keeps the files.
    flow.runtime.start();
    // Gives a second link or grant, if there were one, time to show before the count is compared.
    settle();
    EXPECT_EQ(flow.grants.size(), 1u);
    flow.runtime.stop();
    // Checked without waiting: stop() must have released both locks when it returns.
    EXPECT_FALSE(lockHeld(folder + "/input.lock"));
    EXPECT_FALSE(lockHeld(folder + "/broker.lock"));
    // The next broker therefore finds an old socket file at its path and has to cope with it.
    EXPECT_TRUE(QFileInfo::exists(folder + "/v1.sock"));
}

TEST_F(Runtime, AnUnsoundFolderIsRefusedAndNothingRuns)
{
    // Each entry names a fault and builds a folder that has it, on ground cleared by the loop
    // below.
    struct Case {
        const char* name;
        std::function<void()> make;
    };
    const QString real = dir.file("real");
    const Case cases[] = {
        { "open to others",
            [&] {
                QDir().mkpath(folder);
                ::chmod(QFile::encodeName(folder).constData(), 0755);
            } },
        { "a link to a folder",
            [&] {
                QDir().mkpath(real);
                ::chmod(QFile::encodeName(real).constData(), 0700);
                // The folder behind the link has the right mode and owner, so the link itself is
                // the only fault.
                QFile::link(real, folder);
            } },
        { "a file",
            [&] {
                QFile f(folder);
                f.open(QIODevice::WriteOnly);
            } },
        { "under a missing parent", [&] { folder = dir.file("missing/family"); } },
        { "another user's",
            [&] {
                QDir().mkpath(folder);
                ::chmod(QFile::encodeName(folder).constData(), 0700);
                // Handing a folder to another user needs root. A failed ASSERT in here leaves only
                // the lambda, not the test.
                ASSERT_EQ(::chown(QFile::encodeName(folder).constData(), kOtherUser, kOtherUser), 0);
            } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Wrapped in a QByteArray to compare the text; two plain char pointers would be compared
        // by address.
        if (QByteArray(c.name) == "another user's" && ::geteuid() != 0) {
            std::printf("[  SKIPPED ] the case of another user's folder needs root to hand it over\n");
            continue;
        }
        // Takes away a file or link from the round before. It has to come before the recursive
        // removal, which would otherwise work through the link on the folder behind it.
        QFile::remove(folder);
        QDir(folder).removeRecursively();
        // Set again in each round, because the case of the missing parent points it elsewhere.
        folder = dir.file("family");
        c.make();
        // Set up before the program, so that what it logs while starting is caught.
        TestSupport::LogCapture log;
        auto& p = program(Role::flow);
        tick(2);
        // No retry is waiting: an unsound folder makes the program give up, whereas a path that is
        // too long is tried again at every tick.
        EXPECT_EQ(clock.activeTimerCount(), 0);
        EXPECT_FALSE(p.runtime.isBroker());
        EXPECT_TRUE(p.grants.empty());
        EXPECT_FALSE(QFileInfo::exists(folder + "/broker.lock"));
        // Nothing may have been written through the link either.
        EXPECT_FALSE(QFileInfo::exists(real + "/broker.lock"));
        EXPECT_TRUE(log.contains("com.larkwen.tovren.family.transport"))
            << log.lines().join('\n').toStdString();
        p.runtime.stop();
        // The next round needs a start with no program left over.
        programs.clear();
    }
}

TEST_F(Runtime, OneBrokerOneConnectionPerRoleAndTheDictationProgramOwnsTheInput)
{
    // All three are built first and started together below, so any of them may win the election.
    auto& shot = program(Role::shot, true, false);
    auto& clip = program(Role::clip, true, false);
    auto& flow = program(Role::flow, true, false);
    for (auto& p : programs)
        p->runtime.start();
    settle();
    tick(2);
    // The dictation program ends up with the input whichever program became the broker.
    ASSERT_TRUE(waitUntil([&] { return flow.owning && !clip.owning && !shot.owning; }));
    int brokers = 0;
    for (auto& p : programs)
        brokers += p->runtime.isBroker() ? 1 : 0;
    EXPECT_EQ(brokers, 1);
    ASSERT_TRUE(waitUntil([&] { return flow.shotReady == true && flow.clipReady == true; }));
    // Remembered, not assumed to be 0: the clipboard program may have owned the input for a moment
    // before the dictation program linked.
    const int clipRevokes = clip.revokes;

    // A second clipboard program is refused at every attempt; the first is never disturbed.
    auto& second = program(Role::clip);
    tick(3);
    EXPECT_TRUE(second.grants.empty());
    // Each refused attempt ends in a disconnect; the number depends on timing, so only the minimum
    // is checked.
    EXPECT_GE(second.disconnects, 1);
    EXPECT_EQ(clip.disconnects, 0);
    EXPECT_EQ(clip.revokes, clipRevokes);
    EXPECT_EQ(owners(), 1);
}

TEST_F(Runtime, TheInputMovesOnlyAfterTheOwnerLetsGo)
{
    auto& clip = program(Role::clip);
    ASSERT_TRUE(waitUntil([&] { return clip.owning; }));
    // Holds the completion of the revoke back until finishGesture() is called below.
    clip.deferRevoke = true; // in the middle of a gesture
    auto& flow = program(Role::flow);
    tick();
    ASSERT_TRUE(waitUntil([&] { return clip.revokes == 1; }));
    // Further ticks must not force the handover: the new owner waits as long as the old one needs.
    tick(3);
    EXPECT_TRUE(flow.grants.empty());
    EXPECT_TRUE(lockHeld(folder + "/input.lock"));
    clip.finishGesture();
    ASSERT_TRUE(waitUntil([&] { return flow.owning; }));
    EXPECT_EQ(owners(), 1);

    // The owner turning unready gives the input back to the next ready program.
    flow.runtime.setReady(false);
    // The clipboard program stayed ready all the time, so it needs no call of its own to be chosen
    // again.
    ASSERT_TRUE(waitUntil([&] { return clip.owning && !flow.owning; }));
}

TEST_F(Runtime, AGrantThatFailsPassesTheInputOn)
{
    auto& flow = program(Role::flow, true, false);
    // This is what the grant callback will answer; the offer is still recorded in grants, though
    // owning stays false.
    flow.grantAnswer = false; // e.g. its session is not active
    flow.runtime.start();
    // Alone, it becomes the broker and is offered the input, which it cannot take; only then
    // does the clipboard program come (on a slow machine it could otherwise be first).
    ASSERT_TRUE(waitUntil([&] { return flow.runtime.isBroker() && flow.grants.size() == 1; }));
    EXPECT_FALSE(flow.owning);
    auto& clip = program(Role::clip);
    tick();
    ASSERT_TRUE(waitUntil([&] { return clip.owning; }));
    EXPECT_GE(flow.grants.size(), 1u);
    EXPECT_FALSE(flow.owning);
    // It stays passed over until it says it is ready again.
    tick(2);
    // Still the one offer from the start, so ticks alone do not repeat a failed grant.
    EXPECT_EQ(flow.grants.size(), 1u);
    flow.grantAnswer = true;
    flow.runtime.setReady(false);
    flow.runtime.setReady(true);
    // The dictation program is preferred, so the input is taken back from the clipboard program,
    // which has done nothing wrong.
    ASSERT_TRUE(waitUntil([&] { return flow.owning && !clip.owning; }));
}

TEST_F(Runtime, CaptureHandsTheInputToTheScreenshotProgramAndBack)
{
    auto& flow = program(Role::flow);
    auto& shot = program(Role::shot);
    tick();
    // The request needs a ready screenshot program, so its readiness must have reached the broker
    // first.
    ASSERT_TRUE(waitUntil([&] { return flow.owning && flow.shotReady == true; }));
    flow.runtime.requestScreenshot(QPointF(640.5, 380));
    ASSERT_TRUE(waitUntil([&] { return shot.owning; }));
    EXPECT_FALSE(flow.owning);
    // The point of the request travels with the grant, so the screenshot program knows where to
    // begin.
    EXPECT_EQ(shot.grants.back(), QPointF(640.5, 380));
    shot.runtime.finishScreenshot();
    ASSERT_TRUE(waitUntil([&] { return flow.owning && !shot.owning; }));
    // One grant from the start and one after the capture; the second carries no point.
    EXPECT_EQ(flow.grants.size(), 2u);
    EXPECT_FALSE(flow.grants.back().has_value());

    // A point out of range is dropped by the broker: nothing moves.
    flow.runtime.requestScreenshot(QPointF(100000, 0));
    tick();
    EXPECT_TRUE(flow.owning);
    // Still only the grant of the first capture.
    EXPECT_EQ(shot.grants.size(), 1u);
}

TEST_F(Runtime, AChooserSessionIsForwardedBetweenOwnerAndRenderer)
{
    auto& flow = program(Role::flow);
    auto& clip = program(Role::clip);
    tick();
    ASSERT_TRUE(waitUntil([&] { return flow.owning && flow.clipReady == true; }));
    // The owner gets the session id at once, before the renderer has heard of the session.
    const QUuid session = flow.runtime.beginClipboard(QPointF(100, 200), 4242, false);
    ASSERT_TRUE(waitUntil([&] { return clip.clipEvents.size() == 1; }));
    EXPECT_EQ(clip.clipEvents[0],
        Family::ClipboardEvent(Family::ClipboardPhase::prepare, session, QPointF(100, 200), 4242, false));
    clip.runtime.clipboardPrepared(session, QRectF(120, 220, 300, 400));
    // The renderer's answer reaches the owner twice over: as the session being prepared and as its
    // frame.
    ASSERT_TRUE(waitUntil([&] { return flow.prepared.size() == 1; }));
    ASSERT_EQ(flow.bounds.size(), 1u);
    EXPECT_EQ(flow.bounds[0], std::make_pair(session, QRectF(120, 220, 300, 400)));
    flow.runtime.moveClipboard(session, QPointF(130, 230));
    flow.runtime.finishClipboard(session, QPointF(140, 240));
    // Prepare, move and release make three; they must arrive in the order they were sent.
    ASSERT_TRUE(waitUntil([&] { return clip.clipEvents.size() == 3; }));
    EXPECT_EQ(clip.clipEvents[1].phase(), Family::ClipboardPhase::move);
    EXPECT_EQ(clip.clipEvents[1].point(), QPointF(130, 230));
    EXPECT_EQ(clip.clipEvents[2].phase(), Family::ClipboardPhase::release);
    EXPECT_EQ(clip.clipEvents[2].point(), QPointF(140, 240));
    EXPECT_TRUE(flow.cancelled.empty());

    // A reused session id is refused with a cancellation; a new one cancels nothing old.
    flow.runtime.beginClipboard(QPointF(1, 1), 4242, false);
    ASSERT_TRUE(waitUntil([&] { return clip.clipEvents.size() == 4; }));
    // The id is read on the renderer's side this time, since the owner's call above did not keep
    // it.
    const QUuid second = clip.clipEvents[3].session();
    const QUuid third = flow.runtime.beginClipboard(QPointF(2, 2), 4242, false);
    // The running session ends first: abort to the renderer and cancelled to the owner.
    ASSERT_TRUE(waitUntil([&] { return clip.clipEvents.size() == 6; }));
    // The cancel comes before the prepare of the new session and repeats the point and target the
    // old one began with.
    EXPECT_EQ(clip.clipEvents[4],
        Family::ClipboardEvent(Family::ClipboardPhase::cancel, second, QPointF(1, 1), 4242));
    EXPECT_EQ(clip.clipEvents[5].session(), third);
    ASSERT_TRUE(waitUntil([&] { return flow.cancelled.size() == 1; }));
    // Only the session that was cut short is reported; the first one had already been released.
    EXPECT_EQ(flow.cancelled[0], second);
}

TEST_F(Runtime, AnUnpreparedSessionEndsAfterTenSecondsAPreparedOneDoesNot)
{
    auto& flow = program(Role::flow);
    auto& clip = program(Role::clip);
    tick();
    ASSERT_TRUE(waitUntil([&] { return flow.owning && flow.clipReady == true; }));
    // Puts the start half a second off the ticks, so that no tick falls exactly on the limit. With
    // ticks at whole seconds and the start at 0.5, the tick at 10 finds an age of 9.5 and the one
    // at 11 an age of 10.5.
    clock.advanceSeconds(0.5); // between two ticks
    settle();
    const QUuid unprepared = flow.runtime.beginClipboard(QPointF(10, 10), 7, false);
    ASSERT_TRUE(waitUntil([&] { return clip.clipEvents.size() == 1; }));
    tick(10); // the tick 9.5 s after the start leaves it
    EXPECT_TRUE(flow.cancelled.empty());
    tick(); // 10.5 s
    ASSERT_TRUE(waitUntil([&] { return flow.cancelled.size() == 1; }));
    EXPECT_EQ(flow.cancelled[0], unprepared);
    ASSERT_TRUE(waitUntil([&] { return clip.clipEvents.size() == 2; }));
    // The renderer is told as well, so that it does not keep a session the broker has ended.
    EXPECT_EQ(clip.clipEvents[1].phase(), Family::ClipboardPhase::cancel);

    const QUuid preparedSession = flow.runtime.beginClipboard(QPointF(10, 10), 7, false);
    ASSERT_TRUE(waitUntil([&] { return clip.clipEvents.size() == 3; }));
    // A renderer may answer without a frame. The session then counts as prepared, but the owner
    // gets no bounds.
    clip.runtime.clipboardPrepared(preparedSession, std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return flow.prepared.size() == 1; }));
    EXPECT_TRUE(flow.bounds.empty());
    // Well past the ten seconds that ended the session before.
    tick(15);
    EXPECT_EQ(flow.cancelled.size(), 1u);
    // Prepare and cancel of the first session and prepare of the second; no further cancel was
    // added.
    EXPECT_EQ(clip.clipEvents.size(), 3u);
}

TEST_F(Runtime, ReactionRequestsReachTheClipboardProgramOnlyWhenItOffersThem)
{
    auto& flow = program(Role::flow);
    auto& clip = program(Role::clip);
    tick();
    // A false here, unlike an empty value, shows that a state has arrived.
    ASSERT_TRUE(waitUntil([&] { return flow.owning && flow.reactionsReady == false; }));
    // Refused on the spot, without a session id, because no reactions are on offer.
    EXPECT_FALSE(flow.runtime.showReactions(QPointF(5, 5), 99).has_value());

    // Only the clipboard program may offer reactions.
    flow.runtime.setReactionsEnabled(true);
    clip.runtime.setReactionsEnabled(true);
    ASSERT_TRUE(waitUntil([&] { return flow.runtime.reactionsAvailable(); }));
    // Refused for its target of 0, although reactions are available by now.
    EXPECT_FALSE(flow.runtime.showReactions(QPointF(5, 5), 0).has_value());
    const auto session = flow.runtime.showReactions(QPointF(5, 6), 99);
    // Must stop the test on failure, since the value is dereferenced below.
    ASSERT_TRUE(session.has_value());
    ASSERT_TRUE(waitUntil([&] { return clip.shownReactions.size() == 1; }));
    EXPECT_EQ(clip.shownReactions[0], std::make_tuple(*session, QPointF(5, 6), 99));

    // Refused while a chooser session runs.
    flow.runtime.beginClipboard(QPointF(1, 1), 99, false);
    // The chooser session has to be running before the next request is made, or the request could
    // be accepted.
    ASSERT_TRUE(waitUntil([&] { return !clip.clipEvents.empty(); }));
    const auto refused = flow.runtime.showReactions(QPointF(5, 6), 99);
    // The owner did get a session id this time: the refusal comes later, through the callback, and
    // names that id.
    ASSERT_TRUE(waitUntil([&] { return flow.rejected.size() == 1; }));
    EXPECT_EQ(flow.rejected[0], *refused);

    clip.runtime.setReactionsEnabled(false);
    ASSERT_TRUE(waitUntil([&] { return flow.reactionsReady == false; }));
    EXPECT_FALSE(flow.runtime.reactionsAvailable());
}

TEST_F(Runtime, WhenTheBrokerGoesASurvivorIsElectedAndTheInputFollows)
{
    auto& flow = program(Role::flow);
    auto& clip = program(Role::clip);
    auto& shot = program(Role::shot);
    tick();
    ASSERT_TRUE(waitUntil([&] { return flow.owning && clip.shotReady == true; }));
    // The rest depends on this: stopping the broker is what cuts the links of the other two.
    ASSERT_TRUE(flow.runtime.isBroker());
    // All linked: no retry waits, so nothing wakes the programs while they rest.
    settle();
    EXPECT_EQ(clock.activeTimerCount(), 0);
    flow.runtime.stop();
    ASSERT_TRUE(waitUntil([&] { return clip.disconnects == 1 && shot.disconnects == 1; }));
    // The lost link resets what was known about the others, though the screenshot program itself
    // is still running.
    EXPECT_EQ(clip.shotReady, false);
    // The lost links start the retries again.
    EXPECT_EQ(clock.activeTimerCount(), 2);
    // The first tick elects one of them; the other may find no listener yet and link at the next.
    tick();
    // Unequal means exactly one of the two is the broker; which one is left to chance.
    EXPECT_TRUE(clip.runtime.isBroker() != shot.runtime.isBroker());
    tick();
    // The clipboard program is preferred to the screenshot program, whoever was elected.
    ASSERT_TRUE(waitUntil([&] { return clip.owning; }));
    ASSERT_TRUE(waitUntil([&] { return clip.shotReady == true; }));
    EXPECT_FALSE(shot.owning);
    settle();
    // Both are linked again, so the retries have stopped.
    EXPECT_EQ(clock.activeTimerCount(), 0);
}

TEST_F(Runtime, PeersThatFailTheCheckNeverLink)
{
    // Programs that are not the family's: no link at all, not even the broker's to itself.
    auto& lone = program(Role::flow, true, false);
    // Set before the start, because the first link is already checked.
    lone.identity.setRefuseAll(true);
    lone.runtime.start();
    tick(3);
    // The election depends on the lock and not on the check, so the program is a broker that
    // nobody can link to.
    EXPECT_TRUE(lone.runtime.isBroker());
    EXPECT_TRUE(lone.grants.empty());
    // Empty and not false: without a link no state has ever arrived.
    EXPECT_FALSE(lone.shotReady.has_value());
    lone.runtime.stop();
    programs.clear();

    // A peer run by someone else is closed by the broker; the others are unaffected.
    auto& flow = program(Role::flow, true, false);
    // Only the dictation program refuses this peer, so it has to be the broker for the refusal to
    // count; that is why it starts alone.
    flow.identity.refuse(identifierOf(Role::shot));
    flow.runtime.start();
    settle();
    ASSERT_TRUE(flow.runtime.isBroker());
    auto& shot = program(Role::shot);
    auto& clip = program(Role::clip);
    tick(3);
    ASSERT_TRUE(waitUntil([&] { return flow.owning && flow.clipReady == true; }));
    // The refused program is reported like one that is not there.
    EXPECT_EQ(flow.shotReady, false);
    EXPECT_TRUE(shot.grants.empty());
    // Either empty or false will do here; it must not have been told that it is ready.
    EXPECT_NE(shot.shotReady, true);
    // It can connect to the socket but is cut off, and tries again on later ticks.
    EXPECT_GE(shot.disconnects, 1);
    EXPECT_EQ(clip.disconnects, 0);
}

TEST_F(Runtime, ASocketPathTooLongForTheSystemFailsEveryTickQuietly)
{
    // The name alone has 120 characters, more than the 108 bytes Linux allows for the whole path
    // of a socket.
    folder = dir.file(QString(120, QLatin1Char('f')));
    auto& flow = program(Role::flow);
    tick(2);
    EXPECT_FALSE(flow.runtime.isBroker());
    EXPECT_TRUE(flow.grants.empty());
    // The retry is still waiting, so the program goes on trying.
    EXPECT_EQ(clock.activeTimerCount(), 1);
}

TEST_F(Runtime, ABrokerLockThatIsNotOursPreventsElection)
{
    for (const char* shape : { "open to others", "a link", "another user's" }) {
        SCOPED_TRACE(shape);
        if (QByteArray(shape) == "another user's" && ::geteuid() != 0) {
            std::printf("[  SKIPPED ] the case of another user's lock needs root to hand it over\n");
            continue;
        }
        // Each round lays its own broker.lock, so nothing of the previous one may remain.
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        ::chmod(QFile::encodeName(folder).constData(), 0700);
        if (QByteArray(shape) == "a link") {
            // The link leads to a real file that could be opened, so only its being a link stands
            // in the way.
            QFile target(dir.file("elsewhere"));
            ASSERT_TRUE(target.open(QIODevice::WriteOnly));
            ASSERT_TRUE(QFile::link(target.fileName(), folder + "/broker.lock"));
        } else {
            // Made before the program starts, so the program finds a lock it did not create.
            QFile lock(folder + "/broker.lock");
            ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
            if (QByteArray(shape) == "another user's")
                ASSERT_EQ(::chown(QFile::encodeName(lock.fileName()).constData(), kOtherUser, kOtherUser), 0);
            else
                ::chmod(QFile::encodeName(lock.fileName()).constData(), 0644);
        }
        auto& p = program(Role::flow);
        tick(2);
        EXPECT_FALSE(p.runtime.isBroker());
        EXPECT_TRUE(p.grants.empty());
        // Without the lock the program must not get as far as the socket, where it would compete
        // with the true broker.
        EXPECT_FALSE(QFileInfo::exists(folder + "/v1.sock"));
        p.runtime.stop();
        programs.clear();
    }
}

TEST(RuntimeFolder, WithoutARuntimeFolderTheFamilyMeetsInTheUsersCacheNotInTmp)
{
    // A name under /tmp can be made first by anyone and would keep the family apart; the
    // user's own cache folder cannot.
    TestSupport::TempDir home;
    // Reads the variables when it is made and puts them back when it goes, also if the test ends
    // early. It is declared after the temporary folder and therefore destroyed before it.
    struct Environment {
        QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
        QByteArray cache = qgetenv("XDG_CACHE_HOME");
        QByteArray home = qgetenv("HOME");
        ~Environment()
        {
            qputenv("XDG_RUNTIME_DIR", runtime);
            qputenv("XDG_CACHE_HOME", cache);
            qputenv("HOME", home);
        }
    } restore;
    // With both unset, the folder has to be derived from HOME.
    qunsetenv("XDG_RUNTIME_DIR");
    qunsetenv("XDG_CACHE_HOME");
    qputenv("HOME", QFile::encodeName(home.path()));
    const QString expected = home.path() + QStringLiteral("/.cache/tovren-family-v1");
    EXPECT_EQ(Family::TovrenFamilyRuntime::defaultFolder(), expected);

    // HOME is still set, so this shows that the cache variable goes before it.
    qputenv("XDG_CACHE_HOME", QFile::encodeName(home.file(QStringLiteral("cache"))));
    EXPECT_EQ(
        Family::TovrenFamilyRuntime::defaultFolder(), home.file(QStringLiteral("cache/tovren-family-v1")));
    EXPECT_NE(Family::TovrenFamilyRuntime::defaultFolder(),
        QStringLiteral("/tmp/tovren-family-v1-%1").arg(::geteuid()));

    // All three are set now, and the runtime folder goes first.
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(home.file(QStringLiteral("run"))));
    EXPECT_EQ(
        Family::TovrenFamilyRuntime::defaultFolder(), home.file(QStringLiteral("run/tovren-family-v1")));
}

// A fixture whose programs meet in the default folder of a user without a runtime folder, instead
// of one chosen by the test.
class RuntimeInACacheFolder : public RuntimeFixture {
protected:
    RuntimeInACacheFolder()
    {
        // The members below have already saved the old values, since they are initialised before
        // this body runs.
        qunsetenv("XDG_RUNTIME_DIR");
        qunsetenv("XDG_CACHE_HOME");
        qputenv("HOME", QFile::encodeName(dir.file(QStringLiteral("home"))));
        // Makes the home folder but not the .cache inside it, as for a user who has never had one.
        QDir().mkpath(dir.file(QStringLiteral("home")));
        // Asked only after the environment is changed, since the answer depends on it.
        folder = Family::TovrenFamilyRuntime::defaultFolder();
    }
    ~RuntimeInACacheFolder() override
    {
        qputenv("XDG_RUNTIME_DIR", runtime);
        qputenv("XDG_CACHE_HOME", cache);
        qputenv("HOME", home);
    }
    QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    QByteArray cache = qgetenv("XDG_CACHE_HOME");
    QByteArray home = qgetenv("HOME");
};

TEST_F(RuntimeInACacheFolder, ANewUsersCacheFolderIsMadeAndTheFamilyLinksThere)
{
    EXPECT_EQ(folder, dir.file(QStringLiteral("home/.cache/tovren-family-v1")));
    auto& flow = program(Role::flow);
    ASSERT_TRUE(waitUntil([&] { return flow.grants.size() == 1; }));
    // The missing .cache did not stop the start, whereas a chosen folder under a missing parent is
    // refused.
    EXPECT_TRUE(flow.runtime.isBroker());
    // The new folder is open to its owner alone, which is the mode the runtime insists on.
    EXPECT_EQ(modeOf(folder), 0700u);
}
