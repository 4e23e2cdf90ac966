/*
 * Checks which messages the broker sends when programs compete for the input, open clipboard
 * sessions or ask for reactions. A test usually connects its peers, waits for the owner's grant,
 * sends requests and then counts the messages received by kind. Those counts cover the whole life
 * of a connection, so later expectations build on earlier steps. Where a message must not arrive,
 * roundTrip() first makes sure that the broker has read what came before, because one connection
 * keeps its messages in order.
 */
#include "RawEndsFixture.h"
#include "RuntimeFixture.h"

using Family::FamilyMessage;
using TestSupport::waitUntil;

namespace {

// A runtime playing the screenshot program is the broker; the test plays the dictation and
// clipboard programs through raw connections, so it sees every message the broker sends.
class Broker : public RuntimeFixture {
protected:
    // The screenshot program starts alone in the folder, which makes it the broker, and unready,
    // so it does not compete for the input until a test calls setReady(true).
    void SetUp() override
    {
        shot = &program(Role::shot, false);
        ASSERT_TRUE(shot->runtime.isBroker());
    }

    // Connects under the role's identifier, introduces itself and returns once the first state has
    // arrived, so the broker has already taken in the hello. Without protocols the two version
    // fields stay unset. The result is null when the connection fails.
    std::unique_ptr<RawConnection> peer(Role role, bool ready, bool protocols = true, bool reactions = false)
    {
        auto connection = connectRawPeer(folder, identifierOf(role));
        EXPECT_TRUE(connection);
        if (!connection)
            return connection;
        FamilyMessage hello(QStringLiteral("ready"));
        hello.ready = ready;
        if (protocols) {
            hello.chooserProtocol = 1;
            hello.reactionsProtocol = 2;
        }
        hello.reactionsEnabled = reactions;
        connection->send(hello);
        EXPECT_TRUE(waitUntil([&] { return connection->count("state") >= 1; }));
        return connection;
    }
    // The defaults make a request that the broker accepts from the owner while a ready clipboard
    // program is connected; each refusal case spoils one part of it.
    static FamilyMessage begin(QUuid session, double x = 10, std::int32_t pid = 42, bool preview = false)
    {
        FamilyMessage m(QStringLiteral("clipBegin"));
        m.session = session;
        m.targetPID = pid;
        m.x = x;
        m.y = 20;
        m.reactionPreview = preview;
        return m;
    }
    static FamilyMessage step(const char* kind, QUuid session, std::optional<double> x = std::nullopt,
        std::optional<double> y = std::nullopt)
    {
        FamilyMessage m(QString::fromLatin1(kind));
        m.session = session;
        m.x = x;
        m.y = y;
        m.reactionPreview = false;
        return m;
    }
    // Lets the broker read everything sent so far by sending a marker and waiting for its echo.
    void roundTrip(RawConnection& c)
    {
        const int before = c.count("state");
        // The marker is a full hello and therefore has effects: it declares the sender ready,
        // speaking both protocols, with lastReactions as its offer. Some tests use it on purpose
        // to make a program ready again.
        FamilyMessage hello(QStringLiteral("ready"));
        hello.ready = true;
        hello.chooserProtocol = 1;
        hello.reactionsProtocol = 2;
        hello.reactionsEnabled = lastReactions;
        c.send(hello);
        ASSERT_TRUE(waitUntil([&] { return c.count("state") > before; }));
    }

    TestProgram* shot = nullptr;
    bool lastReactions = false;
};

} // namespace

TEST_F(Broker, AnotherVersionOrABrokerKindDisconnectsTheSender)
{
    auto flow = peer(Role::flow, true);
    auto clip = peer(Role::clip, true);
    FamilyMessage version2(QStringLiteral("ready"));
    version2.version = 2;
    flow->send(version2);
    ASSERT_TRUE(waitUntil([&] { return flow->closed; }));
    // A state message only ever goes from the broker to a program, so a program sending one breaks
    // the protocol.
    clip->send(FamilyMessage(QStringLiteral("state")));
    ASSERT_TRUE(waitUntil([&] { return clip->closed; }));
    // Both are forgotten: their roles are free again.
    auto again = peer(Role::flow, true);
    // With the clipboard program gone and the screenshot program unready, the new connection is
    // the only candidate for the input.
    ASSERT_TRUE(waitUntil([&] { return again->count("grant") == 1; }));
}

TEST_F(Broker, StateIsComputedForEachRecipient)
{
    shot->runtime.setReady(true);
    // The dictation program starts unready and without protocols, so its state can differ from
    // what the clipboard program sees.
    auto flow = peer(Role::flow, false, /*protocols*/ false);
    auto clip = peer(Role::clip, true);
    ASSERT_TRUE(waitUntil([&] { return shot->clipReady == true; }));
    const auto last = [](const RawConnection& c) { return c.ofKind("state").back(); };
    EXPECT_EQ(last(*clip).clipReady, true);
    EXPECT_EQ(last(*clip).shotReady, true);
    // The clipboard program is ready, but a recipient that does not speak the chooser protocol is
    // told that it is not. The broker still states its own versions, 1 and 2.
    EXPECT_EQ(last(*flow).clipReady, false);
    EXPECT_EQ(last(*flow).reactionsReady, false);
    EXPECT_EQ(last(*flow).shotReady, true);
    EXPECT_EQ(last(*flow).chooserProtocol, 1);
    EXPECT_EQ(last(*flow).reactionsProtocol, 2);
    // A program that speaks neither protocol still takes part in input ownership.
    ASSERT_TRUE(waitUntil([&] { return clip->count("grant") == 1; }));
    // The clipboard program got the input although the screenshot program was ready too, and the
    // dictation program takes it from both. The next grant waits until the old owner has answered
    // its revoke with released.
    FamilyMessage flowReady(QStringLiteral("ready"));
    flowReady.ready = true;
    flow->send(flowReady);
    ASSERT_TRUE(waitUntil([&] { return clip->count("revoke") == 1; }));
    clip->send(FamilyMessage(QStringLiteral("released")));
    ASSERT_TRUE(waitUntil([&] { return flow->count("grant") == 1; }));
    EXPECT_EQ(last(*flow).clipReady, false);

    // Offering reactions: only the clipboard program's offer counts.
    lastReactions = true;
    roundTrip(*clip);
    ASSERT_TRUE(waitUntil([&] { return shot->reactionsReady == true; }));
    EXPECT_EQ(last(*clip).reactionsReady, true);
    lastReactions = false;
    roundTrip(*clip);
    ASSERT_TRUE(waitUntil([&] { return shot->reactionsReady == false; }));
}

TEST_F(Broker, CaptureCarriesItsPointToTheScreenshotGrant)
{
    shot->runtime.setReady(true);
    auto flow = peer(Role::flow, true);
    ASSERT_TRUE(waitUntil([&] { return flow->count("grant") == 1; }));
    FamilyMessage capture(QStringLiteral("capture"));
    // Coordinates must stay below 100000: this point is dropped without a revoke, while 99999.5
    // below goes through.
    capture.x = 100000;
    capture.y = 5;
    flow->send(capture);
    roundTrip(*flow);
    EXPECT_EQ(flow->count("revoke"), 0);
    capture.x = 99999.5;
    flow->send(capture);
    ASSERT_TRUE(waitUntil([&] { return flow->count("revoke") == 1; }));
    flow->send(FamilyMessage(QStringLiteral("released")));
    ASSERT_TRUE(waitUntil([&] { return shot->owning; }));
    EXPECT_EQ(shot->grants.back(), QPointF(99999.5, 5));
    shot->runtime.finishScreenshot();
    ASSERT_TRUE(waitUntil([&] { return !shot->owning && flow->count("grant") == 2; }));
    // The point belonged to the capture alone; the grant that returns the input carries none.
    EXPECT_FALSE(flow->ofKind("grant")[1].x.has_value());
}

TEST_F(Broker, ChooserRequestsAreTestedBeforeASessionStarts)
{
    auto flow = peer(Role::flow, true);
    auto clip = peer(Role::clip, true);
    ASSERT_TRUE(waitUntil([&] { return flow->count("grant") == 1; }));
    struct Case {
        const char* name;
        FamilyMessage message;
        RawConnection* sender;
    };
    // Each row fails for one reason. Three come from the owner and one from the clipboard program,
    // so the owner has three cancellations after the loop.
    const Case refused[] = {
        { "no target", begin(QUuid::createUuid(), 10, 0), flow.get() },
        { "point out of range", begin(QUuid::createUuid(), 100000), flow.get() },
        { "reactions not offered", begin(QUuid::createUuid(), 10, 42, true), flow.get() },
        { "not the owner", begin(QUuid::createUuid()), clip.get() },
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        c.sender->send(c.message);
        // A refusal carries the id of the request, which tells it apart from the earlier ones.
        ASSERT_TRUE(waitUntil([&] {
            const auto cancelled = c.sender->ofKind("clipCancelled");
            return !cancelled.empty() && cancelled.back().session == c.message.session;
        }));
    }
    EXPECT_EQ(clip->count("clipPrepare"), 0);

    const QUuid session = QUuid::createUuid();
    flow->send(begin(session, 99999.9));
    ASSERT_TRUE(waitUntil([&] { return clip->count("clipPrepare") == 1; }));
    // The session's id is used up.
    flow->send(begin(session));
    // The fourth cancellation answers the repeated id. The session already running under that id
    // goes on, as the clipEnd below still reaches the renderer.
    ASSERT_TRUE(waitUntil([&] { return flow->count("clipCancelled") == 4; }));

    // Ended before the renderer prepared: it is told to close at the release point; the owner
    // hears nothing.
    flow->send(step("clipEnd", session, 30, 40));
    ASSERT_TRUE(waitUntil([&] { return clip->count("clipAbort") == 1; }));
    EXPECT_EQ(clip->ofKind("clipAbort")[0].x, 30);
    roundTrip(*flow);
    EXPECT_EQ(flow->count("clipCancelled"), 4);
}

TEST_F(Broker, ASessionEndsForBothSidesOnAnythingIrregular)
{
    auto flow = peer(Role::flow, true);
    auto clip = peer(Role::clip, true);
    ASSERT_TRUE(waitUntil([&] { return flow->count("grant") == 1; }));

    // A bad point from the owner: abort at the last good point, cancelled to the owner.
    const QUuid first = QUuid::createUuid();
    flow->send(begin(first));
    flow->send(step("clipMove", first, 11, 21));
    // The lower limit is exclusive as well, so -100000 is refused and the abort falls back to x =
    // 11 from the move. No clipPointer was sent, since the renderer had not prepared yet.
    flow->send(step("clipEnd", first, -100000, 5));
    ASSERT_TRUE(
        waitUntil([&] { return clip->count("clipAbort") == 1 && flow->count("clipCancelled") == 1; }));
    EXPECT_EQ(clip->ofKind("clipAbort")[0].x, 11);
    EXPECT_EQ(clip->count("clipPointer"), 0);

    // Steps from the wrong side are ignored.
    const QUuid second = QUuid::createUuid();
    flow->send(begin(second));
    ASSERT_TRUE(waitUntil([&] { return clip->count("clipPrepare") == 2; }));
    // Prepared is the renderer's step and move is the owner's, so each is sent here by the wrong
    // side, and the broker's own program, which has no part in the session, tries to cancel it.
    // The single cancellation counted below is still that of the first session.
    flow->send(step("clipPrepared", second));
    clip->send(step("clipMove", second, 1, 1));
    shot->runtime.cancelClipboard(second);
    shot->runtime.waitForTransport();
    roundTrip(*flow);
    roundTrip(*clip);
    EXPECT_EQ(flow->count("clipAccepted"), 0);
    EXPECT_EQ(flow->count("clipCancelled"), 1);
    // The renderer turning unready ends it.
    FamilyMessage unready(QStringLiteral("ready"));
    // Both protocols are still declared, so readiness is the only thing that changes.
    unready.chooserProtocol = 1;
    unready.reactionsProtocol = 2;
    clip->send(unready);
    ASSERT_TRUE(waitUntil([&] { return flow->count("clipCancelled") == 2; }));
    EXPECT_EQ(clip->count("clipAbort"), 2);
    // Makes the clipboard program ready again, which the third session needs.
    roundTrip(*clip);

    // The owner turning unready: the session ends before the owner is revoked.
    const QUuid third = QUuid::createUuid();
    flow->send(begin(third));
    ASSERT_TRUE(waitUntil([&] { return clip->count("clipPrepare") == 3; }));
    FamilyMessage ownerUnready(QStringLiteral("ready"));
    ownerUnready.chooserProtocol = 1;
    flow->send(ownerUnready);
    ASSERT_TRUE(waitUntil([&] { return flow->count("revoke") == 1; }));
    ASSERT_EQ(flow->count("clipCancelled"), 3);
    const auto& kinds = flow->received;
    // Both searches run from the end and find the latest message of each kind, so a larger
    // distance means an earlier arrival. Were they the last two messages, the cancellation would
    // be at 1 and the revoke at 0.
    const auto cancelledAt = std::find_if(kinds.rbegin(), kinds.rend(),
        [](const FamilyMessage& m) { return m.kind == QLatin1String("clipCancelled"); });
    const auto revokeAt = std::find_if(kinds.rbegin(), kinds.rend(),
        [](const FamilyMessage& m) { return m.kind == QLatin1String("revoke"); });
    EXPECT_GT(cancelledAt - kinds.rbegin(), revokeAt - kinds.rbegin());

    // The renderer's connection closing cancels for the owner.
    roundTrip(*flow);
    // The marker has made the dictation program ready again, but it still owes an answer to the
    // revoke; releasing now brings its second grant.
    flow->send(FamilyMessage(QStringLiteral("released")));
    ASSERT_TRUE(waitUntil([&] { return flow->count("grant") == 2; }));
    const QUuid fourth = QUuid::createUuid();
    flow->send(begin(fourth));
    ASSERT_TRUE(waitUntil([&] { return clip->count("clipPrepare") == 4; }));
    clip->socket->close();
    ASSERT_TRUE(waitUntil([&] { return flow->count("clipCancelled") == 4; }));
    EXPECT_EQ(flow->ofKind("clipCancelled").back().session, fourth);
}

TEST_F(Broker, TheLast128SessionIdsAreRemembered)
{
    auto flow = peer(Role::flow, true);
    auto clip = peer(Role::clip, true);
    ASSERT_TRUE(waitUntil([&] { return flow->count("grant") == 1; }));
    const QUuid first = QUuid::createUuid();
    flow->send(begin(first));
    // With the first id this makes 128, and each new id gets its own clipPrepare although no
    // session was ended in between.
    for (int i = 0; i < 127; ++i)
        flow->send(begin(QUuid::createUuid()));
    ASSERT_TRUE(waitUntil([&] { return clip->count("clipPrepare") == 128; }));
    // The first id is the oldest of the 128 and still refused, so the count stays put.
    flow->send(begin(first));
    ASSERT_TRUE(waitUntil([&] {
        const auto c = flow->ofKind("clipCancelled");
        return !c.empty() && c.back().session == first;
    }));
    EXPECT_EQ(clip->count("clipPrepare"), 128);
    // One more id pushes the first one out, and it is accepted again: 128 + 2 = 130. The refusal
    // above did not renew its place, or it would still be remembered.
    flow->send(begin(QUuid::createUuid()));
    flow->send(begin(first));
    ASSERT_TRUE(waitUntil([&] { return clip->count("clipPrepare") == 130; }));
}

TEST_F(Broker, ReactionRequestsAreAnsweredOnlyToThoseWhoSpeakTheProtocol)
{
    auto flow = peer(Role::flow, true, /*protocols*/ false);
    auto clip = peer(Role::clip, true, true, /*reactions*/ true);
    ASSERT_TRUE(waitUntil([&] { return flow->count("grant") == 1; }));
    FamilyMessage show(QStringLiteral("reactionsShow"));
    show.session = QUuid::createUuid();
    show.targetPID = 12;
    show.x = 1;
    show.y = 2;
    // The dictation program owns the input but has declared no protocol, so its request gets
    // neither an opening nor a rejection.
    flow->send(show);
    roundTrip(*flow); // now speaks the protocols
    EXPECT_EQ(flow->count("reactionsRejected"), 0);
    EXPECT_EQ(clip->count("reactionsOpen"), 0);

    // The same id now works, so the ignored request did not use it up.
    flow->send(show);
    ASSERT_TRUE(waitUntil([&] { return clip->count("reactionsOpen") == 1; }));
    EXPECT_EQ(clip->ofKind("reactionsOpen")[0].targetPID, 12);
    flow->send(show); // a repeated id
    ASSERT_TRUE(waitUntil([&] { return flow->count("reactionsRejected") == 1; }));
    // A fresh id leaves the sender as the reason for the refusal.
    show.session = QUuid::createUuid();
    clip->send(show); // not the owner
    ASSERT_TRUE(waitUntil([&] { return clip->count("reactionsRejected") == 1; }));
}
