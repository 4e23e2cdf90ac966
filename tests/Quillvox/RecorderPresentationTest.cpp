/*
 * Checks the state that the recorder's views observe: its starting values, which setters announce
 * a change, and that the values can be read by property name. The expansion, direction, library
 * and thoughts values have change signals that fire only on a real change, while the values
 * describing a transition are set silently.
 */
#include "Quillvox/Overlays/RecorderPresentation.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

TEST(RecorderPresentation, StartsClosedOpeningUpward)
{
    RecorderPresentation presentation;
    EXPECT_FALSE(presentation.expanded());
    EXPECT_TRUE(presentation.opensUp());
    EXPECT_FALSE(presentation.libraryExpanded());
    EXPECT_FALSE(presentation.thoughtsVisible());
    EXPECT_TRUE(presentation.opening());
    EXPECT_FALSE(presentation.cancelling());
    EXPECT_DOUBLE_EQ(presentation.closingDuration(), 0.28);
}

TEST(RecorderPresentation, ObservedPropertiesAnnounceChangesAndTransitionFieldsDoNot)
{
    RecorderPresentation presentation;
    // The spies must be connected before the first setter, as they count only what is emitted
    // afterwards.
    QSignalSpy expanded(&presentation, &RecorderPresentation::expandedChanged);
    QSignalSpy opensUp(&presentation, &RecorderPresentation::opensUpChanged);
    QSignalSpy library(&presentation, &RecorderPresentation::libraryExpandedChanged);
    QSignalSpy thoughts(&presentation, &RecorderPresentation::thoughtsVisibleChanged);

    presentation.setExpanded(true);
    // Repeating a value must stay silent, so the count below remains 1.
    presentation.setExpanded(true);
    presentation.setOpensUp(true); // unchanged
    presentation.setOpensUp(false);
    presentation.setLibraryExpanded(true);
    presentation.setLibraryExpanded(false);
    presentation.setThoughtsVisible(true);

    EXPECT_EQ(expanded.count(), 1);
    EXPECT_EQ(opensUp.count(), 1);
    EXPECT_EQ(library.count(), 2);
    EXPECT_EQ(thoughts.count(), 1);
    EXPECT_TRUE(presentation.expanded());
    EXPECT_FALSE(presentation.opensUp());
    EXPECT_TRUE(presentation.thoughtsVisible());

    // A cancel sets the quick closing; nothing is announced for it.
    presentation.setCancelling(true);
    presentation.setClosingDuration(0.11);
    presentation.setOpening(false);
    EXPECT_TRUE(presentation.cancelling());
    EXPECT_DOUBLE_EQ(presentation.closingDuration(), 0.11);
    EXPECT_FALSE(presentation.opening());
    // Still 1 + 1 + 2 + 1 = 5 from the earlier setters; the three transition setters added
    // nothing.
    EXPECT_EQ(expanded.count() + opensUp.count() + library.count() + thoughts.count(), 5);

    // Views read the same values through the property system.
    EXPECT_EQ(presentation.property("closingDuration").toDouble(), 0.11);
    EXPECT_EQ(presentation.property("libraryExpanded").toBool(), false);
}
