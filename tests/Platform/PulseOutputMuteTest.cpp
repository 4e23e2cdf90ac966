/*
 * Reads the default output's name from a PulseAudio server and flips its mute switch on and back.
 * An unknown sink or an unreachable server must give an empty result or false.
 */
#include "Platform/Linux/PulseOutputMute.h"

#include "PrivatePulseFixture.h"

class PulseOutputMuteTest : public PrivatePulseFixture { };

TEST_F(PulseOutputMuteTest, readsAndSetsTheDefaultOutputsSwitch)
{
    Platform::PulseOutputMute output;
    const auto name = output.defaultOutput();
    ASSERT_TRUE(name.has_value());
    EXPECT_EQ(*name, QStringLiteral("quiet"));
    EXPECT_EQ(output.isMuted(*name), false);
    EXPECT_TRUE(output.setMuted(*name, true));
    EXPECT_EQ(output.isMuted(*name), true);
    EXPECT_TRUE(output.setMuted(*name, false));
    EXPECT_EQ(output.isMuted(*name), false);

    EXPECT_FALSE(output.isMuted(QStringLiteral("no-such-sink")).has_value());
    EXPECT_FALSE(output.setMuted(QStringLiteral("no-such-sink"), true));

    // libpulse takes the server's address from this variable, so the existing object's next calls
    // find no server.
    qputenv("PULSE_SERVER", "unix:/nonexistent/tovren-no-server");
    EXPECT_FALSE(output.defaultOutput().has_value());
    EXPECT_FALSE(output.isMuted(*name).has_value());
    EXPECT_FALSE(output.setMuted(*name, true));
}
