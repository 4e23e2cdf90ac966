#include "Quillvox/Overlays/ThoughtsPanelController.h"

#include "OverlayFixture.h"
#include "Platform/Fake/ManualClock.h"
#include "Platform/Linux/SndfileAudioFiles.h"
#include "Quillvox/Models/AppModel.h"
#include "Quillvox/Overlays/RecorderPresentation.h"
#include "Quillvox/Services/Sound/HistoryPlaybackController.h"
#include "Quillvox/Store/StoreFileManager.h"
#include "Quillvox/Store/ThoughtStore.h"
#include "Quillvox/Views/OutboxMotion.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>

using namespace Quillvox;
using namespace QuillvoxAppTesting;

namespace {

Thought thoughtOf(const QString& transcript, int minutesAgo, ThoughtState state = ThoughtState::ready,
    const QDateTime& now = QDateTime::currentDateTimeUtc())
{
    Thought thought;
    thought.id = QUuid::createUuid();
    thought.createdAt = now.addSecs(-60 * minutesAgo);
    thought.updatedAt = thought.createdAt;
    thought.transcript = transcript;
    thought.state = state;
    thought.readyAt = thought.createdAt;
    thought.localeIdentifier = QStringLiteral("en_US");
    return thought;
}

QStringList labelsOf(const QVariantList& actions)
{
    QStringList labels;
    for (const QVariant& action : actions)
        labels << action.toMap().value(QStringLiteral("label")).toString();
    return labels;
}

// The disk as it is when full: the thoughts file cannot be written while `full`.
class FillingDisk : public StoreFileManager {
public:
    bool full = false;
    std::optional<StoreError> writeAtomically(const QString& path, const QByteArray& data) override
    {
        if (full)
            return StoreError::file(QStringLiteral("No space left on device"));
        return StoreFileManager::writeAtomically(path, data);
    }
};

// The panel's controller over a real store in a private folder, the program's model, and the
// presentation the overlay coordinator would share with it.
class ThoughtsPanelControllerTest : public ::testing::Test {
protected:
    void open(const QList<Thought>& seeded)
    {
        const QString root = dir.file(QStringLiteral("Quillvox"));
        QDir().mkpath(root);
        if (!seeded.isEmpty()) {
            ASSERT_TRUE(TestSupport::writeFileBytes(
                root + QStringLiteral("/thoughts.json"), Thought::encodeList(seeded)));
        }
        store = std::make_unique<ThoughtStore>(disk, root);
        ASSERT_FALSE(store->loadError());
        panel = std::make_unique<ThoughtsPanelController>(
            ThoughtsPanelController::Sources { model, *store, presentation, motion, &player });
        panel->onInsert = [this](const Thought& thought) { inserted.append(thought.transcript); };
        panel->state().copyToPasteboard = [this](const QString& text) { copied.append(text); };
    }

    int rowOf(const Thought& thought) const { return panel->rowModel().rowOf(thought.id); }
    QString id(const Thought& thought) const { return thought.id.toString(QUuid::WithoutBraces); }
    // The kind of the menu item labelled `label`, as the menu hands it back when chosen.
    int kindOf(const Thought& thought, const QString& label) const
    {
        for (const QVariant& item : panel->actionsFor(id(thought))) {
            if (item.toMap().value(QStringLiteral("label")).toString() == label)
                return item.toMap().value(QStringLiteral("kind")).toInt();
        }
        return -1;
    }

    TestSupport::TempDir dir;
    std::shared_ptr<FillingDisk> disk = std::make_shared<FillingDisk>();
    Platform::ManualClock clock;
    Platform::SndfileAudioFiles audioFiles;
    HistoryPlaybackController player { clock, audioFiles };
    AppModel model { clock };
    RecorderPresentation presentation;
    OutboxMotion motion;
    std::unique_ptr<ThoughtStore> store;
    std::unique_ptr<ThoughtsPanelController> panel;
    QStringList inserted;
    QStringList copied;
};

TEST(ThoughtRowsModel, KeepsTheRowsOfThoughtsThatRemain)
{
    ThoughtRowsModel rows;
    const Thought a = thoughtOf(QStringLiteral("a"), 1), b = thoughtOf(QStringLiteral("b"), 2),
                  c = thoughtOf(QStringLiteral("c"), 3), d = thoughtOf(QStringLiteral("d"), 0);
    rows.setEntries({ a, b, c });
    QSignalSpy removed(&rows, &QAbstractItemModel::rowsRemoved);
    QSignalSpy inserted(&rows, &QAbstractItemModel::rowsInserted);
    QSignalSpy reset(&rows, &QAbstractItemModel::modelReset);

    // One archived: one row goes, the others stay.
    rows.setEntries({ a, c });
    ASSERT_EQ(removed.size(), 1);
    EXPECT_EQ(removed[0][1].toInt(), 1);
    // A new dictation: one row arrives on top.
    rows.setEntries({ d, a, c });
    ASSERT_EQ(inserted.size(), 1);
    EXPECT_EQ(inserted[0][1].toInt(), 0);
    EXPECT_EQ(reset.size(), 0);
    // A changed transcript keeps the row and shows the new text.
    Thought edited = a;
    edited.transcript = QStringLiteral("a, retried");
    rows.setEntries({ d, edited, c });
    EXPECT_EQ(
        rows.data(rows.index(1), ThoughtRowsModel::TranscriptRole).toString(), QStringLiteral("a, retried"));
    EXPECT_EQ(reset.size(), 0);
    // Another order cannot keep the rows.
    rows.setEntries({ c, d });
    EXPECT_EQ(reset.size(), 1);
    EXPECT_EQ(rows.rowOf(c.id), 0);
    EXPECT_EQ(rows.rowOf(a.id), -1);

    // A shorter query brings runs of rows back, each run at once.
    const Thought e = thoughtOf(QStringLiteral("e"), 5), f = thoughtOf(QStringLiteral("f"), 6),
                  g = thoughtOf(QStringLiteral("g"), 7);
    inserted.clear();
    rows.setEntries({ e, f, c, g, d });
    ASSERT_EQ(inserted.size(), 2);
    EXPECT_EQ(inserted[0][1].toInt(), 0);
    EXPECT_EQ(inserted[0][2].toInt(), 1);
    EXPECT_EQ(inserted[1][1].toInt(), 3);
    EXPECT_EQ(inserted[1][2].toInt(), 3);
    QList<QUuid> order;
    for (int row = 0; row < rows.rowCount(); ++row)
        order.append(QUuid::fromString(rows.data(rows.index(row), ThoughtRowsModel::IdRole).toString()));
    EXPECT_EQ(order, QList<QUuid>({ e.id, f.id, c.id, g.id, d.id }));
    removed.clear();
    rows.setEntries({ c });
    ASSERT_EQ(removed.size(), 2) << "two runs leave";
    EXPECT_EQ(reset.size(), 1);
}

// The outbox's check asks every second; each announced row is a redraw of the open panel.
TEST(ThoughtRowsModel, AnnouncesOnlyTheRowsWhoseFlagsOrAgeChanged)
{
    ThoughtRowsModel rows;
    QDateTime now = QDateTime::currentDateTimeUtc();
    rows.now = [&] { return now; };
    QUuid fading;
    rows.stateOf = [&](const QUuid& id) { return ThoughtRowsModel::RowState { false, false, id == fading }; };
    // Made at the model's own now: the ages are whole minutes, however slowly the test runs.
    const Thought a = thoughtOf(QStringLiteral("a"), 1, ThoughtState::ready, now),
                  b = thoughtOf(QStringLiteral("b"), 2, ThoughtState::ready, now),
                  c = thoughtOf(QStringLiteral("c"), 3, ThoughtState::ready, now);
    rows.setEntries({ a, b, c });
    QSignalSpy changed(&rows, &QAbstractItemModel::dataChanged);

    rows.refreshStates();
    EXPECT_EQ(changed.size(), 0) << "nothing changed";

    fading = b.id;
    rows.refreshStates();
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(changed[0][0].toModelIndex().row(), 1);
    EXPECT_EQ(changed[0][1].toModelIndex().row(), 1);
    EXPECT_TRUE(rows.data(rows.index(1), ThoughtRowsModel::FadingRole).toBool());

    // A minute later every age line reads one more minute: one run of all three rows.
    changed.clear();
    now = now.addSecs(60);
    rows.refreshStates();
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(changed[0][0].toModelIndex().row(), 0);
    EXPECT_EQ(changed[0][1].toModelIndex().row(), 2);
    EXPECT_EQ(rows.data(rows.index(0), ThoughtRowsModel::AgeRole).toString(), QStringLiteral("2m ago"));
}

TEST_F(ThoughtsPanelControllerTest, ListsTheOutboxOrTheLibraryAndReadsTheChosenThought)
{
    Thought archived = thoughtOf(QStringLiteral("an archived zebra"), 60 * 3);
    archived.isArchived = true;
    const Thought recent = thoughtOf(QStringLiteral("a recent zebra note"), 1);
    const Thought newest = thoughtOf(QStringLiteral("the newest"), 0);
    open({ archived, recent, newest });

    // Recent mode: the outbox, newest first, nothing in the reader's place chosen.
    EXPECT_FALSE(panel->libraryExpanded());
    EXPECT_EQ(panel->count(), 2);
    EXPECT_EQ(rowOf(newest), 0);
    EXPECT_EQ(panel->emptyText(), QString());
    EXPECT_FALSE(panel->rowModel().data(panel->rowModel().index(0), ThoughtRowsModel::SelectedRole).toBool());

    // Library mode lists everything; the first entry is read until the user picks one.
    QSignalSpy mode(panel.get(), &ThoughtsPanelController::libraryExpandedChanged);
    presentation.setLibraryExpanded(true);
    EXPECT_EQ(mode.size(), 1);
    EXPECT_EQ(panel->count(), 3);
    EXPECT_EQ(panel->readerID(), id(newest));
    EXPECT_TRUE(panel->rowModel().data(panel->rowModel().index(0), ThoughtRowsModel::SelectedRole).toBool());

    // The program asks for a thought to be read.
    model.setHistorySelectedThoughtID(archived.id);
    model.setHistoryReadRequestID(QUuid::createUuid());
    EXPECT_EQ(panel->readerID(), id(archived));
    EXPECT_EQ(panel->readerText(), QStringLiteral("an archived zebra"));
    EXPECT_EQ(panel->readerAge(), QStringLiteral("3h ago · Archived"));

    // A click on a row reads it; the search keeps what matches and reads the first of it.
    panel->clickRow(id(recent));
    EXPECT_EQ(panel->readerID(), id(recent));
    panel->setQuery(QStringLiteral("ZEBRA"));
    EXPECT_EQ(panel->count(), 2);
    EXPECT_EQ(panel->readerID(), id(recent));
    panel->setQuery(QStringLiteral("giraffe"));
    EXPECT_EQ(panel->count(), 0);
    EXPECT_FALSE(panel->hasReader());
    EXPECT_EQ(panel->emptyText(), QStringLiteral("No matching thoughts."));

    // Back in recent mode the query plays no part.
    presentation.setLibraryExpanded(false);
    EXPECT_EQ(panel->count(), 2);
    EXPECT_TRUE(inserted.isEmpty());
}

TEST_F(ThoughtsPanelControllerTest, AnEmptyStoreSaysSoInEachMode)
{
    open({});
    EXPECT_EQ(panel->count(), 0);
    EXPECT_EQ(panel->emptyText(), QStringLiteral("Nothing recent. Your library is still here."));
    presentation.setLibraryExpanded(true);
    EXPECT_EQ(panel->emptyText(), QStringLiteral("No thoughts in this view."));
    EXPECT_FALSE(panel->hasReader());
    // Nothing to act on: the view's reports for an unknown id change nothing.
    panel->pasteAtCursor();
    panel->perform(QStringLiteral("not-an-id"), 0);
    panel->showActions(QUuid::createUuid().toString(QUuid::WithoutBraces), 10, 10);
    EXPECT_TRUE(inserted.isEmpty());
    EXPECT_FALSE(panel->hasError());
}

TEST_F(ThoughtsPanelControllerTest, PastesAtTheCursorAndCopiesTheReadersSelection)
{
    const Thought first = thoughtOf(QStringLiteral("first words here"), 1);
    const Thought placing = thoughtOf(QStringLiteral("being placed"), 0);
    open({ first, placing });

    // Recent mode: a click pastes, unless the thought is already being placed.
    model.setAutoPlacingThoughtIDs({ placing.id });
    EXPECT_TRUE(panel->rowModel()
                    .data(panel->rowModel().index(rowOf(placing)), ThoughtRowsModel::DisabledRole)
                    .toBool());
    panel->clickRow(id(placing));
    panel->clickRow(id(first));
    EXPECT_EQ(inserted, QStringList({ QStringLiteral("first words here") }));

    // The reader's selection is what "Paste at cursor" and the copy key take.
    presentation.setLibraryExpanded(true);
    panel->clickRow(id(first));
    panel->setSelectedText(QStringLiteral("words"));
    panel->pasteAtCursor();
    panel->copySelection();
    EXPECT_EQ(inserted.last(), QStringLiteral("words"));
    EXPECT_EQ(copied, QStringList({ QStringLiteral("words") }));
    // Nothing selected: the whole text is pasted, and nothing is copied.
    panel->setSelectedText(QString());
    panel->pasteAtCursor();
    panel->copySelection();
    EXPECT_EQ(inserted.last(), QStringLiteral("first words here"));
    EXPECT_EQ(copied.size(), 1);

    // The menu's "Copy" takes the whole transcript.
    panel->perform(id(first), kindOf(first, QStringLiteral("Copy")));
    EXPECT_EQ(copied.last(), QStringLiteral("first words here"));
}

TEST_F(ThoughtsPanelControllerTest, FailedActionsShowTheErrorAndLoseNothing)
{
    Thought withAudio = thoughtOf(QStringLiteral("said aloud"), 2);
    withAudio.audioRelativePath
        = QStringLiteral("%1.caf").arg(withAudio.id.toString(QUuid::WithoutBraces).toUpper());
    const Thought other = thoughtOf(QStringLiteral("another"), 1);
    open({ withAudio, other });
    QSignalSpy alerts(panel.get(), &ThoughtsPanelController::alertsChanged);

    // The recording is gone from the disk.
    EXPECT_EQ(labelsOf(panel->actionsFor(id(withAudio))),
        QStringList({ QStringLiteral("Copy"), QStringLiteral("Pin"), QStringLiteral("Read"),
            QStringLiteral("Play recording"), QStringLiteral("Archive thought"),
            QStringLiteral("Delete…") }));
    panel->perform(id(withAudio), kindOf(withAudio, QStringLiteral("Play recording")));
    EXPECT_TRUE(panel->hasError());
    EXPECT_EQ(panel->errorText(), QStringLiteral("The recording could not be played."));
    EXPECT_FALSE(player.isPlaying());
    panel->dismissError();
    EXPECT_FALSE(panel->hasError());

    // While a dictation records, nothing plays.
    model.setCaptureState(CaptureState::recording(QDateTime::currentDateTimeUtc()));
    const QVariantMap play = panel->actionsFor(id(withAudio)).at(3).toMap();
    EXPECT_FALSE(play.value(QStringLiteral("enabled")).toBool());

    // The thoughts file cannot be written: the archive fails, the thought stays listed.
    disk->full = true;
    panel->archiveRow(id(other));
    EXPECT_TRUE(panel->hasError());
    EXPECT_EQ(panel->errorText(), QStringLiteral("No space left on device"));
    EXPECT_EQ(panel->count(), 2);
    panel->dismissError();

    // So does a delete, after asking.
    panel->perform(id(other), kindOf(other, QStringLiteral("Delete…")));
    EXPECT_TRUE(panel->confirmingDelete());
    panel->confirmDelete();
    EXPECT_FALSE(panel->confirmingDelete());
    EXPECT_TRUE(panel->hasError());
    EXPECT_EQ(panel->count(), 2);
    disk->full = false;
    panel->dismissError();

    // Written again: the archive goes through.
    panel->archiveRow(id(other));
    EXPECT_FALSE(panel->hasError());
    EXPECT_EQ(panel->count(), 1);
    EXPECT_GE(alerts.size(), 6);
}

TEST_F(ThoughtsPanelControllerTest, TellsTheOverlaysWhereItIsAndWhetherTheUserIsHandlingIt)
{
    open({ thoughtOf(QStringLiteral("one"), 1) });
    QSignalSpy handling(panel.get(), &ThoughtsPanelController::userHandlingChanged);
    QSignalSpy opened(panel.get(), &ThoughtsPanelController::opened);
    QSignalSpy closed(panel.get(), &ThoughtsPanelController::closed);
    QList<FakeOverlayPanel*> live;
    FakeOverlayPanel window(OverlayPanelKind::thoughts, live);
    panel->setPanel(&window);

    // The card's frame while the panel is on screen, less the shadow's margin.
    EXPECT_FALSE(panel->cardFrame());
    window.setFrame(QRectF(100, 200, 302, 340));
    window.orderFront();
    EXPECT_EQ(panel->cardFrame(), QRectF(110, 210, 282, 320));

    presentation.setThoughtsVisible(true);
    EXPECT_EQ(opened.size(), 1);
    EXPECT_FALSE(panel->userHandling());

    // Only a drag or a resize is handling the panel: hover, the open library and its reader do
    // not hold recent thoughts back.
    panel->setPanelHovered(true);
    EXPECT_TRUE(model.stackHovered());
    EXPECT_FALSE(panel->userHandling());
    panel->drag(5, 5, false);
    EXPECT_TRUE(panel->userHandling());
    panel->setPanelHovered(false);
    EXPECT_TRUE(panel->userHandling());
    panel->drag(8, 8, true);
    EXPECT_FALSE(panel->userHandling());
    EXPECT_EQ(handling.size(), 2);
    panel->resize(3, 3, false, QStringLiteral("topLeft"));
    EXPECT_TRUE(panel->userHandling());
    panel->resize(3, 3, true, QStringLiteral("topLeft"));
    EXPECT_FALSE(panel->userHandling());
    presentation.setLibraryExpanded(true);
    EXPECT_FALSE(panel->userHandling());

    // Closing ends all of it, a hover the pointer never left and a drag never ended included.
    panel->setPanelHovered(true);
    panel->drag(5, 5, false);
    presentation.setThoughtsVisible(false);
    EXPECT_EQ(closed.size(), 1);
    EXPECT_FALSE(panel->userHandling());
    EXPECT_FALSE(model.stackHovered());
}

} // namespace

namespace {

// The thought's menu is open when its transcription fails (which also archives it): the menu's
// items are those the user read, and the one clicked neither retries nor asks to delete.
TEST_F(ThoughtsPanelControllerTest, AMenuOpenedBeforeTheThoughtFailedRunsTheItemClicked)
{
    const Thought thought = thoughtOf(QStringLiteral("about to fail"), 1);
    open({ thought });
    presentation.setLibraryExpanded(true);
    int retries = 0;
    panel->onRetry = [&](const Thought&) { ++retries; };
    ASSERT_GE(rowOf(thought), 0);
    panel->showActions(id(thought), 40, 40);
    QMenu* menu = nullptr;
    ASSERT_TRUE(TestSupport::waitUntil([&] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* shown = qobject_cast<QMenu*>(widget); shown && shown->isVisible())
                menu = shown;
        }
        return menu != nullptr;
    }));
    ASSERT_FALSE(store->markFailed(thought.id, QStringLiteral("The speech model stopped.")));
    ASSERT_TRUE(labelsOf(panel->actionsFor(id(thought))).contains(QStringLiteral("Retry transcription")));

    QAction* archive = nullptr;
    for (QAction* action : menu->actions()) {
        if (action->text() == QStringLiteral("Archive thought"))
            archive = action;
    }
    ASSERT_NE(archive, nullptr);
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(archive).center());
    TestSupport::drainEvents();

    EXPECT_EQ(retries, 0) << "the click on \"Archive thought\" retried the transcription";
    EXPECT_FALSE(panel->confirmingDelete());
    const Thought after = store->thoughts().front();
    EXPECT_TRUE(after.archived());
    EXPECT_EQ(after.state, ThoughtState::failed);
}

} // namespace
