#include "Quillvox/Views/OutboxMotion.h"

#include "Platform/TypedSettings.h"
#include "Quillvox/Views/OutboxHoverProtection.h"
#include "StoreFixture.h"

using namespace Quillvox;
using namespace QuillvoxTesting;

TEST(OutboxMotion, EveryAssignmentNotifiesAndShadingComesFromTheSetting)
{
    TestSupport::TempDir dir;
    Platform::TypedSettings defaults(QStringLiteral("com.larkwen.quillvox"), dir.path());
    OutboxMotion plain(&defaults);
    EXPECT_FALSE(plain.isShaded());
    defaults.setValue(QStringLiteral("thoughts.shaded"), true);
    OutboxMotion shaded(&defaults);
    EXPECT_TRUE(shaded.isShaded());

    QSignalSpy changes(&plain, &OutboxMotion::fadingIDsChanged);
    const QUuid id = QUuid::createUuid();
    plain.setFadingIDs({ id });
    plain.setFadingIDs({ id });
    plain.setFadingIDs({});
    plain.setFadingIDs({});
    EXPECT_EQ(changes.count(), 4);
    EXPECT_FALSE(plain.isFading(id));
}

namespace {

// A thought whose outbox time is over, so that only an open interaction keeps it from being due.
class OutboxHoverProtectionTest : public StoreFixture {
protected:
    void SetUp() override
    {
        store = openStore(300);
        auto begun = store->beginThought(audioFile(QStringLiteral("a.caf")), 1, QLocale());
        ASSERT_TRUE(begun.ok());
        id = begun->id;
        ASSERT_EQ(store->finishTranscription(id, QStringLiteral("words")), std::nullopt);
        EXPECT_TRUE(store->expiredOutboxIDs().isEmpty());
        clock.advanceSeconds(301);
    }

    bool due() { return store->expiredOutboxIDs().contains(id); }

    std::unique_ptr<ThoughtStore> store;
    QUuid id;
};

} // namespace

TEST_F(OutboxHoverProtectionTest, APointerOverTheRowKeepsItsThoughtFromBeingDue)
{
    OutboxHoverProtection row(store.get(), id);
    ASSERT_TRUE(due());
    row.hoverChanged(true);
    row.hoverChanged(true); // one begin only
    EXPECT_FALSE(due());
    row.hoverChanged(false);
    EXPECT_TRUE(due());
    row.hoverChanged(false); // no end without a begin

    // Another holder (a manual placement) keeps its own interaction through the row's reports.
    store->beginOutboxInteraction(id);
    row.hoverChanged(false);
    EXPECT_FALSE(due());
    row.hoverChanged(true);
    row.hoverChanged(false);
    EXPECT_FALSE(due());
    store->endOutboxInteraction(id);
    EXPECT_TRUE(due());
}

TEST_F(OutboxHoverProtectionTest, ARowThatGoesAwayGivesItsInteractionBackOnce)
{
    store->beginOutboxInteraction(id); // a second holder, to see that the row ends only its own
    {
        OutboxHoverProtection row(store.get(), id);
        row.hoverChanged(true);
        row.disappeared();
        row.hoverChanged(false); // a late leave report gives nothing
        row.disappeared();
        EXPECT_FALSE(row.hovering());
    }
    EXPECT_FALSE(due());
    {
        OutboxHoverProtection row(store.get(), id);
        row.hoverChanged(true);
    } // destroyed while hovered: ends
    EXPECT_FALSE(due());
    store->endOutboxInteraction(id);
    EXPECT_TRUE(due());

    OutboxHoverProtection idle(store.get(), id);
    idle.disappeared(); // never hovered: nothing to end
    store->beginOutboxInteraction(id);
    idle.disappeared();
    EXPECT_FALSE(due());
}
