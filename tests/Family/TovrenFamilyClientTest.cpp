/*
 * Runs a family program against a broker that the test plays itself, so that single messages, late
 * or malformed ones included, can be put on the link and the answers counted. A test starts a
 * program with linked(), sends through link(), and waits until the callbacks recorded by the
 * program or the messages received by the broker show the effect. The lock file of the input
 * serves as a second witness of who holds it. A dropped link comes back on a tick, which the tests
 * make themselves, so relink() has to follow every loss that is meant to heal.
 */
#include "RawEndsFixture.h"
#include "RuntimeFixture.h"

#include <QFile>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using Family::FamilyMessage;
using TestSupport::waitUntil;

namespace {

// Works even against a lock taken by this same process: flock locks belong to the open file
// description, and the probe opens its own.
bool lockHeld(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CLOEXEC);
    // A file that cannot be opened, for example because nobody has made it yet, counts as not
    // held.
    if (fd < 0)
        return false;
    // LOCK_NB makes the attempt fail at once instead of waiting for the holder. If it succeeds,
    // the close below drops the lock again.
    const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
    ::close(fd);
    return held;
}

// A runtime whose broker is the test itself.
class Client : public RuntimeFixture {
protected:
    // The base fixture is built first, so folder is already set when the broker takes it.
    Client()
        : broker(folder)
    {
    }

    // Starts a program and waits for its link and its first "ready".
    TestProgram& linked(Role role)
    {
        auto& p = program(role);
        // The empty check must come first, because link() takes the last element of the list.
        // EXPECT is used since ASSERT cannot stand in a function that returns a value.
        EXPECT_TRUE(waitUntil([&] { return !broker.connections.empty() && link().count("ready") == 1; }));
        return p;
    }
    // The newest connection. After a relink this is another object, with its own list of received
    // messages.
    RawConnection& link() { return *broker.connections.back(); }
    // Waits for the program to drop its link and link again at the next tick.
    void relink(TestProgram& p, int disconnectsBefore)
    {
        ASSERT_TRUE(waitUntil([&] { return p.disconnects == disconnectsBefore + 1; }));
        // Counted before the tick, which brings the new connection. Old connections stay in the
        // list, so the size grows by one, and the "ready" count is that of the new link alone.
        const auto before = broker.connections.size();
        tick();
        ASSERT_TRUE(
            waitUntil([&] { return broker.connections.size() == before + 1 && link().count("ready") == 1; }));
    }

    RawBroker broker;
};

FamilyMessage message(const char* kind)
{
    return FamilyMessage(QString::fromLatin1(kind));
}

} // namespace

TEST_F(Client, GrantTakesTheInputLockAndRevokeGivesItBack)
{
    auto& flow = linked(Role::flow);
    ASSERT_TRUE(broker.listening());
    // Without a link nothing was queued: the broker heard only "ready".
    EXPECT_EQ(link().received.size(), 1u);

    link().send(message("grant"));
    ASSERT_TRUE(waitUntil([&] { return flow.grants.size() == 1; }));
    EXPECT_TRUE(lockHeld(folder + "/input.lock"));
    // A second grant keeps the lock it holds and asks the program again.
    FamilyMessage anchored = message("grant");
    // The two coordinates arrive at the program's grant callback as one point, here (3, 4).
    anchored.x = 3;
    anchored.y = 4;
    link().send(anchored);
    ASSERT_TRUE(waitUntil([&] { return flow.grants.size() == 2; }));
    EXPECT_EQ(flow.grants[1], QPointF(3, 4));
    EXPECT_EQ(link().count("grantFailed"), 0);

    // A completion called twice in its generation answers twice; the broker ignores the second.
    std::function<void()> keep;
    // Keeps the completion instead of calling it, so the lock can be checked between the request
    // and the answer.
    flow.runtime.onRevoke = [&](std::function<void()> done) { keep = done; };
    link().send(message("revoke"));
    ASSERT_TRUE(waitUntil([&] { return bool(keep); }));
    EXPECT_TRUE(lockHeld(folder + "/input.lock"));
    keep();
    keep();
    ASSERT_TRUE(waitUntil([&] { return link().count("released") == 2; }));
    EXPECT_FALSE(lockHeld(folder + "/input.lock"));
}

// Two revokes are open at once here, one from the broker's message and one from the lost link.
// Only the completion of the later one may release the lock.
TEST_F(Client, ARevokeOvertakenByALostLinkNeitherReleasesNorAnswers)
{
    auto& flow = linked(Role::flow);
    link().send(message("grant"));
    ASSERT_TRUE(waitUntil([&] { return flow.owning; }));
    flow.deferRevoke = true; // a gesture is running
    link().send(message("revoke"));
    ASSERT_TRUE(waitUntil([&] { return flow.pendingRevokes.size() == 1; }));
    // The loss asks the program a second time: entry 0 of pendingRevokes belongs to the message,
    // entry 1 to the lost link.
    link().socket->close();
    ASSERT_TRUE(waitUntil([&] { return flow.pendingRevokes.size() == 2; }));
    // The other programs count as unavailable at once, even though the input has not been given
    // back yet.
    EXPECT_EQ(flow.shotReady, false);
    EXPECT_EQ(flow.reactionsReady, false);

    // The stale completion first: it must not let go of the lock the link loss now governs.
    auto stale = flow.pendingRevokes[0];
    stale();
    // Gives anything the stale completion may have queued the chance to run before the lock is
    // checked.
    TestSupport::drainEvents();
    EXPECT_TRUE(lockHeld(folder + "/input.lock"));
    // No new link while the program still holds the input.
    tick(2);
    EXPECT_EQ(broker.connections.size(), 1u);
    // The program hears of the disconnect only after it has let go, so the count is still 0.
    EXPECT_EQ(flow.disconnects, 0);
    flow.pendingRevokes[1]();
    flow.pendingRevokes.clear();
    // Checked without waiting: the lock must be free by the time the completion has returned.
    EXPECT_FALSE(lockHeld(folder + "/input.lock"));
    relink(flow, 0);
}

TEST_F(Client, TheDefaultCallbacksRefuseTheGrantAndReleaseAtOnce)
{
    // This program is not started here; it lends its identity to the plain runtime, which gets no
    // callbacks at all.
    programs.push_back(std::make_unique<TestProgram>(Role::clip, folder, clock, identifierOf(Role::clip)));
    Family::TovrenFamilyRuntime plain(Role::clip, folder, clock, programs.back()->identity);
    plain.start();
    ASSERT_TRUE(waitUntil([&] { return !broker.connections.empty() && link().count("ready") == 1; }));
    link().send(message("grant"));
    ASSERT_TRUE(waitUntil([&] { return link().count("grantFailed") == 1; }));
    EXPECT_FALSE(lockHeld(folder + "/input.lock"));
    // A failed grant is followed by a revoke too, so "released" has to come even though no lock is
    // held.
    link().send(message("revoke"));
    ASSERT_TRUE(waitUntil([&] { return link().count("released") == 1; }));
    // Stopped before the program whose identity it was given is destroyed.
    plain.stop();
    programs.clear();
}

TEST_F(Client, MessagesTheClientCannotServeCloseTheLink)
{
    auto& flow = linked(Role::flow);
    FamilyMessage version2 = message("state");
    version2.version = 2;
    FamilyMessage brokerOnly = message("ready");
    FamilyMessage noTarget = message("clipPrepare");
    noTarget.session = QUuid::createUuid();
    noTarget.x = 1;
    noTarget.y = 1;
    // Session and point are filled in and the target is 0, while the message below has a target
    // and lacks its x.
    noTarget.targetPID = 0;
    FamilyMessage noX = message("clipPointer");
    noX.session = QUuid::createUuid();
    noX.y = 1;
    noX.targetPID = 5;
    int disconnects = 0;
    for (const auto& bad : { version2, brokerOnly, noTarget, noX }) {
        SCOPED_TRACE(bad.kind.toStdString());
        link().send(bad);
        // Every bad message costs the link, so each round needs a new one. The argument is the
        // count before the loss: the third message passes 2 and waits for 3.
        relink(flow, disconnects++);
    }
    EXPECT_TRUE(flow.clipEvents.empty());
}

TEST_F(Client, StateIsTrustedOnlyWithTheProtocolNumbers)
{
    auto& flow = linked(Role::flow);
    FamilyMessage state = message("state");
    state.shotReady = true;
    state.clipReady = true;
    state.reactionsReady = true;
    link().send(state);
    // Empty until the first state arrives, so a value shows that the message was handled.
    ASSERT_TRUE(waitUntil([&] { return flow.shotReady.has_value(); }));
    EXPECT_EQ(flow.shotReady, true);
    // The message said true, but without the protocol numbers the program is told false. The
    // screenshot flag needs no number.
    EXPECT_EQ(flow.clipReady, false);
    EXPECT_EQ(flow.reactionsReady, false);
    state.chooserProtocol = 1;
    state.reactionsProtocol = 2;
    link().send(state);
    ASSERT_TRUE(waitUntil([&] { return flow.clipReady == true; }));
    // Needs no wait of its own, since both flags come from the same message.
    EXPECT_EQ(flow.reactionsReady, true);
    EXPECT_TRUE(flow.runtime.reactionsAvailable());
}

TEST_F(Client, TheOwnerChecksTheRenderersFrame)
{
    auto& flow = linked(Role::flow);
    const QUuid session = QUuid::createUuid();
    FamilyMessage accepted = message("clipAccepted");
    accepted.session = session;
    accepted.x = 10;
    accepted.y = 20;
    // Just too wide: 10000 is refused and 9999.5 below is accepted.
    accepted.width = 10000;
    accepted.height = 50;
    link().send(accepted);
    accepted.width = 9999.5;
    link().send(accepted);
    FamilyMessage noSession = message("clipAccepted");
    link().send(noSession);
    // Both messages with a session count as prepared, but only the second delivers a frame. A bad
    // frame is dropped without ending the session.
    ASSERT_TRUE(waitUntil([&] { return flow.prepared.size() == 2; }));
    ASSERT_EQ(flow.bounds.size(), 1u);
    EXPECT_EQ(flow.bounds[0].second, QRectF(10, 20, 9999.5, 50));

    // The operations test their points before anything is sent.
    const QUuid unsent = flow.runtime.beginClipboard(QPointF(100000, 5), 9, false);
    // The caller gets a session id even when its point is out of range and nothing is sent.
    EXPECT_FALSE(unsent.isNull());
    flow.runtime.moveClipboard(unsent, QPointF(5, -100000));
    flow.runtime.cancelClipboard(unsent);
    // The cancel carries no point, so it does go out. It was called last, so once it is here an
    // earlier begin or move would have arrived as well.
    ASSERT_TRUE(waitUntil([&] { return link().count("clipCancel") == 1; }));
    EXPECT_EQ(link().count("clipBegin"), 0);
    EXPECT_EQ(link().count("clipMove"), 0);
    flow.runtime.requestScreenshot(QPointF(250000, 1)); // finite: the broker judges the range
    ASSERT_TRUE(waitUntil([&] { return link().count("capture") == 1; }));
}

TEST_F(Client, ReactionOpeningsAreAcceptedOncePerSessionByTheClipboardProgramOnly)
{
    auto& clip = linked(Role::clip);
    FamilyMessage open = message("reactionsOpen");
    open.session = QUuid::createUuid();
    open.targetPID = 77;
    open.x = 1;
    open.y = 2;
    // Reactions switched off: ignored.
    link().send(open);
    clip.runtime.setReactionsEnabled(true);
    // Switching reactions on is announced by a second "ready" on the same link.
    ASSERT_TRUE(waitUntil([&] { return link().count("ready") == 2; }));
    EXPECT_EQ(link().ofKind("ready")[1].reactionsEnabled, true);
    // Kept because the loop below overwrites the session of the message.
    const QUuid first = *open.session;
    link().send(open);
    link().send(open); // a repeat
    for (int i = 0; i < 128; ++i) {
        open.session = QUuid::createUuid();
        link().send(open);
    }
    // The first session and 128 new ones make 129; the repeat adds nothing.
    ASSERT_TRUE(waitUntil([&] { return clip.shownReactions.size() == 129; }));
    EXPECT_EQ(std::get<0>(clip.shownReactions[0]), first);
    // The oldest has been pushed out by 128 newer ones, so it is accepted again.
    open.session = first;
    link().send(open);
    ASSERT_TRUE(waitUntil([&] { return clip.shownReactions.size() == 130; }));
    FamilyMessage rejected = message("reactionsRejected");
    link().send(rejected); // no session: ignored
    rejected.session = first;
    link().send(rejected);
    ASSERT_TRUE(waitUntil([&] { return clip.rejected.size() == 1; }));
    // Ignored messages leave the link open, unlike the ones that cannot be served.
    EXPECT_EQ(clip.disconnects, 0);
}
