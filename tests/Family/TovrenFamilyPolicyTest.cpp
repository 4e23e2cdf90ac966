/*
 * Checks the rules by which one peer at a time holds the input, without sockets, locks or a clock.
 * Calls into the policy return the effects to carry out, in order, and the tests compare that list
 * together with the owner, the peer being revoked and the screenshot target left behind. A held
 * input changes hands in two steps: first the owner is revoked, then its acknowledge() or its
 * remove() brings the grant for the next peer. The policy keeps its state between calls, so the
 * order of calls within a test matters.
 */
#include "Family/TovrenFamilyPolicy.h"

#include <gtest/gtest.h>

using Family::TovrenFamilyPolicy;
using Effect = TovrenFamilyPolicy::Effect;
using Effects = TovrenFamilyPolicy::Effects;
using Role = TovrenFamilyPolicy::Role;

namespace {

// Built anew for each test, so every test starts with no clients and fresh ids.
class Policy : public ::testing::Test {
protected:
    TovrenFamilyPolicy policy;
    const QUuid flow = QUuid::createUuid();
    const QUuid clip = QUuid::createUuid();
    const QUuid shot = QUuid::createUuid();

    // Brings a peer to owning the input the regular way.
    void own(QUuid peer, Role role)
    {
        // Works only while nobody else holds the input. Otherwise the update brings a revoke
        // instead of a grant, and the first assertion fails.
        policy.update(peer, role, true);
        ASSERT_EQ(policy.owner(), peer);
        ASSERT_FALSE(policy.revoking());
    }
};

} // namespace

TEST(PolicyRole, RawValues)
{
    EXPECT_EQ(TovrenFamilyPolicy::roleFromString(QStringLiteral("shot")), Role::shot);
    EXPECT_EQ(TovrenFamilyPolicy::toString(Role::flow), "flow");
    // Names are matched with their case; an unknown one gives an empty result.
    EXPECT_FALSE(TovrenFamilyPolicy::roleFromString(QStringLiteral("Flow")).has_value());
}

TEST_F(Policy, PrefersDictationThenClipboardThenScreenshot)
{
    // With no owner there is nobody to revoke, so the grant comes in the same call.
    EXPECT_EQ(policy.update(shot, Role::shot, true), (Effects { Effect::grant(shot), Effect::state() }));
    // A preferred peer turning ready takes the input over only after the owner lets go.
    EXPECT_EQ(policy.update(clip, Role::clip, true), (Effects { Effect::revoke(shot), Effect::state() }));
    // A revoke is already under way, so no second one is sent.
    EXPECT_EQ(policy.update(flow, Role::flow, true), (Effects { Effect::state() }));
    // The next owner is chosen at the acknowledgement, not when the revoke starts: the clipboard
    // peer caused the revoke, yet the dictation peer, ready by now, gets the input.
    EXPECT_EQ(policy.acknowledge(shot), (Effects { Effect::grant(flow) }));
    EXPECT_EQ(policy.owner(), flow);
    // Settled: a repeated update only reports state.
    EXPECT_EQ(policy.update(flow, Role::flow, true), (Effects { Effect::state() }));
}

TEST_F(Policy, OwnerTurningUnreadyIsRevokedAndNobodyFollows)
{
    own(clip, Role::clip);
    EXPECT_EQ(policy.update(clip, Role::clip, false), (Effects { Effect::revoke(clip), Effect::state() }));
    EXPECT_EQ(policy.revoking(), clip);
    // A peer stays the owner until it acknowledges, so nobody else can be granted the input in
    // between.
    EXPECT_EQ(policy.owner(), clip);
    // The peer is still a client but not ready, so there is nobody to grant to.
    EXPECT_EQ(policy.acknowledge(clip), Effects {});
    EXPECT_FALSE(policy.owner());
    EXPECT_FALSE(policy.revoking());
}

TEST_F(Policy, ReleasedFromAPeerNotBeingRevokedChangesNothing)
{
    own(clip, Role::clip);
    EXPECT_EQ(policy.acknowledge(clip), Effects {});
    // This peer was never added, and its answer is ignored in the same way.
    EXPECT_EQ(policy.acknowledge(flow), Effects {});
    EXPECT_EQ(policy.owner(), clip);
}

TEST_F(Policy, DisconnectDuringRevokeNeedsNoAcknowledgement)
{
    own(clip, Role::clip);
    policy.update(flow, Role::flow, true);
    ASSERT_EQ(policy.revoking(), clip);
    // Leaving counts as letting go: the grant that would have waited for the acknowledgement comes
    // at once.
    EXPECT_EQ(policy.remove(clip), (Effects { Effect::grant(flow), Effect::state() }));
    EXPECT_FALSE(policy.clients().contains(clip));
    EXPECT_FALSE(policy.revoking());
    // Removing a stranger changes nothing but still reports state.
    EXPECT_EQ(policy.remove(QUuid::createUuid()), (Effects { Effect::state() }));
    EXPECT_EQ(policy.owner(), flow);
}

TEST_F(Policy, ScreenshotHandOffGoesAndComesBack)
{
    own(flow, Role::flow);
    policy.update(shot, Role::shot, true);
    // The target is recorded together with the revoke, before the input has moved.
    EXPECT_EQ(policy.requestScreenshot(flow), (Effects { Effect::revoke(flow) }));
    EXPECT_EQ(policy.screenshotTarget(), shot);
    // No second capture and no decision while the handover is pending.
    EXPECT_EQ(policy.requestScreenshot(flow), Effects {});
    // The target goes before the usual preference; the dictation peer is still ready but is passed
    // over.
    EXPECT_EQ(policy.acknowledge(flow), (Effects { Effect::grant(shot) }));
    // Only the target itself can finish the capture.
    EXPECT_EQ(policy.finishScreenshot(flow), Effects {});
    EXPECT_EQ(policy.finishScreenshot(shot), (Effects { Effect::revoke(shot) }));
    // Cleared as soon as the capture ends, so the acknowledgement below falls back to the usual
    // preference.
    EXPECT_FALSE(policy.screenshotTarget());
    EXPECT_EQ(policy.acknowledge(shot), (Effects { Effect::grant(flow) }));
}

TEST_F(Policy, ScreenshotRequestsThatAreDropped)
{
    own(flow, Role::flow);
    // The dictation peer is preferred, so it remains the owner.
    policy.update(clip, Role::clip, true);
    // Not the owner.
    policy.update(shot, Role::shot, true);
    // A ready screenshot peer exists here, so the refusal comes from the requester not owning the
    // input.
    EXPECT_EQ(policy.requestScreenshot(clip), Effects {});
    // No ready screenshot peer.
    policy.update(shot, Role::shot, false);
    EXPECT_EQ(policy.requestScreenshot(flow), Effects {});
    // Unknown requester.
    EXPECT_EQ(policy.requestScreenshot(QUuid::createUuid()), Effects {});
    EXPECT_FALSE(policy.screenshotTarget());
}

TEST_F(Policy, ScreenshotPeerThatAlreadyOwnsTheInput)
{
    own(shot, Role::shot);
    // The input is already where it should go, so there is nothing to do, but the target is still
    // set.
    EXPECT_EQ(policy.requestScreenshot(shot), Effects {});
    EXPECT_EQ(policy.screenshotTarget(), shot);
    // A ready screenshot peer may ask even when someone else owns the input.
    TovrenFamilyPolicy other;
    // A new policy, because the first one now has a target pending.
    other.update(clip, Role::clip, true);
    other.update(shot, Role::shot, true);
    EXPECT_EQ(other.requestScreenshot(shot), (Effects { Effect::revoke(clip) }));
}

TEST_F(Policy, TargetTurningUnreadyGivesTheInputBack)
{
    own(flow, Role::flow);
    policy.update(shot, Role::shot, true);
    policy.requestScreenshot(flow);
    policy.acknowledge(flow);
    ASSERT_EQ(policy.owner(), shot);
    // Turning unready ends the capture as finishScreenshot() would, with a state report added.
    EXPECT_EQ(policy.update(shot, Role::shot, false), (Effects { Effect::revoke(shot), Effect::state() }));
    EXPECT_FALSE(policy.screenshotTarget());
    EXPECT_EQ(policy.acknowledge(shot), (Effects { Effect::grant(flow) }));
}

TEST_F(Policy, GrantFailedRevokesAndPassesOn)
{
    own(flow, Role::flow);
    policy.update(clip, Role::clip, true);
    // A failed grant is recorded as not ready; the failing owner is revoked like any other.
    EXPECT_EQ(policy.update(flow, Role::flow, false), (Effects { Effect::revoke(flow), Effect::state() }));
    // The dictation peer is still connected and preferred, but being unready it is skipped.
    EXPECT_EQ(policy.acknowledge(flow), (Effects { Effect::grant(clip) }));
}

TEST_F(Policy, TargetDisconnectingClearsIt)
{
    own(flow, Role::flow);
    policy.update(shot, Role::shot, true);
    policy.requestScreenshot(flow);
    policy.acknowledge(flow);
    // The target owned the input when it left, so the grant back needs no revoke first.
    EXPECT_EQ(policy.remove(shot), (Effects { Effect::grant(flow), Effect::state() }));
    EXPECT_FALSE(policy.screenshotTarget());
    EXPECT_FALSE(policy.clients().contains(shot));
}
