/*
 * Pins the text form of the wheel actions and the behaviour of the set that holds them. Text and
 * action must convert both ways without loss, and the order of the list counts as well as its
 * content.
 */
#include "Family/FamilyWheelAction.h"

#include <QStringList>
#include <gtest/gtest.h>

TEST(FamilyWheelAction, RawValuesRoundTripInDeclarationOrder)
{
    const QStringList expected { "voice", "stop", "recents", "clipboard", "screenshot", "settings",
        "reactions", "cancel" };
    // Stops the test on a length mismatch, since the loop below indexes `expected` by the position
    // in the other list.
    ASSERT_EQ(allFamilyWheelActions.size(), static_cast<size_t>(expected.size()));
    for (size_t i = 0; i < allFamilyWheelActions.size(); ++i) {
        EXPECT_EQ(toString(allFamilyWheelActions[i]), expected[int(i)]);
        EXPECT_EQ(familyWheelActionFromString(expected[int(i)]), allFamilyWheelActions[i]);
    }
}

TEST(FamilyWheelAction, UnknownRawValuesYieldNoAction)
{
    // Matching is exact: a capital letter or a trailing space is enough to yield no action.
    for (const char* raw : { "", "Voice", "voice ", "screenShot", "none" })
        EXPECT_EQ(familyWheelActionFromString(QString::fromLatin1(raw)), std::nullopt) << raw;
}

TEST(FamilyWheelAction, SetHoldsEachActionIndependently)
{
    FamilyWheelActionSet set { FamilyWheelAction::recents, FamilyWheelAction::cancel };
    EXPECT_TRUE(set.contains(FamilyWheelAction::recents));
    EXPECT_TRUE(set.contains(FamilyWheelAction::cancel));
    EXPECT_FALSE(set.contains(FamilyWheelAction::voice));
    set.remove(FamilyWheelAction::recents);
    set.insert(FamilyWheelAction::voice);
    EXPECT_EQ(set, (FamilyWheelActionSet { FamilyWheelAction::voice, FamilyWheelAction::cancel }));
    set.remove(FamilyWheelAction::voice);
    set.remove(FamilyWheelAction::cancel);
    EXPECT_TRUE(set.isEmpty());
}
