// The speech model card on screen over a real model store that downloads from a local hub: what
// each state shows, and what its buttons do.
#include "Platform/Fake/FakeSpeechEngine.h"
#include "Platform/Linux/SndfileAudioFiles.h"
#include "Quillvox/Services/Speech/LocalSpeechModelStore.h"
#include "Quillvox/Views/Settings/LocalSpeechSetupModel.h"
#include "support/TestSupport.h"
#include "tests/Quillvox/LocalHubFixture.h"
#include "tests/Quillvox/SpeechFixture.h"
#include "tests/Views/ViewsFixture.h"

#include <QtQml/qqmlextensionplugin.h>

// A QML plugin linked in statically is registered only if something refers to it; without this
// line the import of Quillvox.Settings in the scene below would not resolve.
Q_IMPORT_QML_PLUGIN(Quillvox_SettingsPlugin)

using namespace SpeechFixture;
using namespace std::chrono_literals;
using State = LocalSpeechModelState;

namespace {

// The store is a required property, so it has to be handed over when the scene is created, and the
// alias lets the C++ side reach the view inside the rectangle.
const QString kCard = QStringLiteral(R"(
import QtQuick
import Quillvox.Settings
Rectangle {
    color: "#ECE7E0"
    required property LocalSpeechModelStore speech
    property alias view: view
    LocalSpeechSetupView { id: view; x: 20; y: 10; width: 320; speech: parent.speech }
}
)");

// Members are destroyed in reverse order, so the scene in the harness goes before the store it
// shows, and the store before the engine and audio files it was given. The raw pointers stay null
// until show() and own nothing.
class SpeechCard : public ::testing::Test {
protected:
    void SetUp() override
    {
        VIEWS_REQUIRE_DISPLAY();
        ASSERT_TRUE(hub.isListening());
        serveAll();
    }

    // Also called in mid-test to put the good replies back after a test has replaced one of them.
    void serveAll()
    {
        hub.serve(hubPath(QStringLiteral("en-us/mdef")), { 200, small });
        hub.serve(hubPath(QStringLiteral("en-us.lm.bin")), { 200, large });
    }

    // The card on screen over a store of the small model.
    void show()
    {
        // Built here and not in SetUp, so that a test can first change the hub's replies or put
        // model files in the folder.
        store = std::make_unique<LocalSpeechModelStore>(engine, audioFiles,
            LocalSpeechSource::hub(hub.address()), dir.file(QStringLiteral("SpeechModels")), manifest);
        root = harness.load(
            kCard, QSize(360, 240), { { QStringLiteral("speech"), QVariant::fromValue(store.get()) } });
        ASSERT_TRUE(root) << harness.errors().toStdString();
        view = qvariant_cast<QQuickItem*>(root->property("view"));
        ASSERT_TRUE(view);
        card = qvariant_cast<Quillvox::LocalSpeechSetupModel*>(view->property("card"));
        ASSERT_TRUE(card);
    }

    QQuickItem* part(const char* name) const { return qvariant_cast<QQuickItem*>(view->property(name)); }
    // Searches the view's whole object tree by objectName, while part() reads an item that the
    // view exposes as a property.
    QQuickItem* named(const char* name) const
    {
        return view->findChild<QQuickItem*>(QString::fromLatin1(name));
    }
    // Takes in the visibility of the parents too. An item that was not found counts as not shown.
    bool shown(QQuickItem* item) const { return item && item->isVisible(); }
    void press(const char* button) { harness.click(harness.centreOf(part(button))); }
    QString text() const { return named("stateText")->property("text").toString(); }
    // True means only that the work has ended, whether in success, failure or cancellation, so
    // callers check the state name afterwards.
    bool settle() const
    {
        return TestSupport::waitUntil([&] { return !store->isDownloading() && !store->isPreparing(); }, 60s);
    }

    TestSupport::TempDir dir;
    LocalHub hub;
    Platform::FakeSpeechEngine engine;
    Platform::SndfileAudioFiles audioFiles;
    QByteArray small = QByteArray(100, 'a');
    QByteArray large = QByteArray(300, 'b');
    // Built from the same bytes the hub serves, so it must be declared after both arrays, as
    // members are initialised in order of declaration.
    LocalSpeechManifest manifest
        = manifestFor({ { QStringLiteral("en-us/mdef"), small }, { QStringLiteral("en-us.lm.bin"), large } });
    std::unique_ptr<LocalSpeechModelStore> store;
    ViewHarness harness;
    QQuickItem* root = nullptr;
    QQuickItem* view = nullptr;
    Quillvox::LocalSpeechSetupModel* card = nullptr;
};

TEST_F(SpeechCard, DownloadShowsTheBytesAsTheyArriveAndCancelGoesBack)
{
    // The reply stops after 50 of its 300 bytes, which holds the download midway until the test
    // cancels it.
    hub.serve(hubPath(QStringLiteral("en-us.lm.bin")), { 200, large, 50 });
    show();
    EXPECT_EQ(card->stateName(), QStringLiteral("missing"));
    // The 400 bytes of this model read as 1 MB, not as 0 MB.
    EXPECT_EQ(text(), QStringLiteral("One download, 1 MB. Works offline afterward."));
    EXPECT_TRUE(shown(part("downloadButton")));
    EXPECT_EQ(part("downloadButton")->property("text").toString(), QStringLiteral("Download speech model"));
    EXPECT_FALSE(shown(named("readyMark")));
    EXPECT_FALSE(shown(part("progressBar")));
    harness.saveScreenshot(QStringLiteral("SpeechCard-missing"));

    // Two quick presses start one download; the card switches at once.
    const QPointF button = harness.centreOf(part("downloadButton"));
    harness.click(button);
    // Checked without waiting: the click itself must change the state, before the second click
    // arrives.
    EXPECT_EQ(store->state(), State::downloading(0));
    EXPECT_TRUE(shown(part("progressBar")));
    EXPECT_TRUE(shown(part("cancelButton")));
    EXPECT_FALSE(shown(part("downloadButton")));
    EXPECT_EQ(part("progressBar")->property("value").toDouble(), 0);
    // Goes to the position saved earlier, as the download button is hidden by now. A second
    // download would show as two requests for the first file below, and a cancelled one would
    // never reach the expected progress.
    harness.click(button);

    // The first file (100 bytes) and 50 of the second's 300: 150 of 400 bytes.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return hub.stalledCount() == 1; }, 60s));
    // The hub having stalled does not mean the card has counted the bytes yet, hence a second
    // wait. 150 / 400 is 3/8, which a double holds exactly, so == is sound here.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return card->progress() == 0.375; }, 10s)) << card->progress();
    EXPECT_EQ(part("progressBar")->property("value").toDouble(), 0.375);
    EXPECT_EQ(hub.requested().count(hubPath(QStringLiteral("en-us/mdef"))), 1);
    harness.saveScreenshot(QStringLiteral("SpeechCard-downloading"));

    press("cancelButton");
    ASSERT_TRUE(settle());
    EXPECT_EQ(card->stateName(), QStringLiteral("missing"));
    EXPECT_TRUE(shown(part("downloadButton")));
    EXPECT_FALSE(shown(part("progressBar")));
}

TEST_F(SpeechCard, AFailedDownloadOffersARetryThatInstalls)
{
    // Only the second file fails; the first is still served, so the download breaks off partway.
    hub.serve(hubPath(QStringLiteral("en-us.lm.bin")), { 404, QByteArrayLiteral("Not Found") });
    show();
    press("downloadButton");
    ASSERT_TRUE(settle());
    ASSERT_EQ(card->stateName(), QStringLiteral("failed"));
    // The store's own words, nothing added.
    EXPECT_EQ(text(), store->message());
    EXPECT_FALSE(text().isEmpty());
    // This button repeats the preparation, which needs a complete model on disk; after a failed
    // download only downloading is offered.
    EXPECT_FALSE(shown(part("tryAgainButton")));
    EXPECT_EQ(part("downloadButton")->property("text").toString(), QStringLiteral("Retry download"));
    harness.saveScreenshot(QStringLiteral("SpeechCard-failed"));

    serveAll();
    press("downloadButton");
    ASSERT_TRUE(settle());
    // Only the download was pressed, so reaching ready shows that preparation follows it without
    // another click.
    EXPECT_EQ(card->stateName(), QStringLiteral("ready"));
    EXPECT_EQ(text(), QStringLiteral("Ready for dictation."));
    EXPECT_TRUE(shown(named("readyMark")));
    EXPECT_FALSE(shown(part("downloadButton")));
    harness.saveScreenshot(QStringLiteral("SpeechCard-ready"));
}

TEST_F(SpeechCard, AnInstalledModelIsPreparedAndAFailedPreparationCanBeTriedAgain)
{
    // Has to come before show(), with the folder and manifest the store will be given, so that the
    // store finds the model already in place.
    installModel(dir.file(QStringLiteral("SpeechModels")), manifest,
        { { QStringLiteral("en-us/mdef"), small }, { QStringLiteral("en-us.lm.bin"), large } });
    show();
    ASSERT_EQ(card->stateName(), QStringLiteral("installed"));
    EXPECT_EQ(text(), QStringLiteral("Downloaded. Preparing for dictation…"));
    EXPECT_TRUE(shown(part("prepareButton")));
    harness.saveScreenshot(QStringLiteral("SpeechCard-installed"));

    // The gate holds the load open so that the preparing state lasts long enough to check; the
    // error set next comes out once the load is released.
    engine.setLoadGate(true);
    engine.setLoadError(QStringLiteral("the model is damaged"));
    press("prepareButton");
    ASSERT_TRUE(TestSupport::waitUntil([&] { return card->stateName() == QLatin1String("preparing"); }));
    EXPECT_TRUE(shown(named("spinner")));
    EXPECT_FALSE(shown(named("stateText")));
    harness.saveScreenshot(QStringLiteral("SpeechCard-preparing"));
    engine.releaseLoad();
    ASSERT_TRUE(settle());
    ASSERT_EQ(card->stateName(), QStringLiteral("failed"));
    EXPECT_EQ(text(), store->message());
    EXPECT_TRUE(shown(part("tryAgainButton")));
    EXPECT_EQ(part("downloadButton")->property("text").toString(), QStringLiteral("Download again"));
    harness.saveScreenshot(QStringLiteral("SpeechCard-prepare-failed"));

    // Both are cleared before the retry, or it would be held at the gate or fail again.
    engine.setLoadGate(false);
    engine.setLoadError(std::nullopt);
    press("tryAgainButton");
    ASSERT_TRUE(TestSupport::waitUntil([&] { return card->ready(); }, 60s));
    // The list covers the whole test, so the first preparation asked the hub for nothing either.
    EXPECT_EQ(hub.requested(), QStringList()) << "trying again needs no download";
}

// Needs no scene, as the texts come from the card's model alone. The store gets no manifest and an
// empty folder, so the size shown is that of the packaged source's own model, and a change of that
// model changes the expected number.
TEST(SpeechCardTexts, TheDownloadSizeIsTheProgramsModel)
{
    Platform::FakeSpeechEngine engine;
    Platform::SndfileAudioFiles audioFiles;
    TestSupport::TempDir dir;
    LocalSpeechModelStore store(engine, audioFiles, LocalSpeechSource::packaged(), dir.path());
    Quillvox::LocalSpeechSetupModel card;
    card.setSpeech(&store);
    EXPECT_EQ(card.text(), QStringLiteral("One download, 37 MB. Works offline afterward."));
    EXPECT_EQ(card.title(), QStringLiteral("Speech on this computer"));
}

} // namespace
