// The first-run window: one permission asked per click in a fixed order, then the speech model,
// then the first dictation; what it shows at each step, and its ring with and without motion.
#include "Platform/Fake/FakePermissions.h"
#include "Platform/Fake/FakeSpeechEngine.h"
#include "Platform/Linux/SndfileAudioFiles.h"
#include "Quillvox/Views/Settings/WelcomeViewModel.h"
#include "support/TestSupport.h"
#include "tests/Quillvox/SpeechFixture.h"
#include "tests/Views/ViewsFixture.h"

#include <QSignalSpy>

using namespace Quillvox;
using namespace std::chrono_literals;
using Mic = Platform::Permissions::MicrophoneStatus;
using Speech = Platform::Permissions::SpeechStatus;

namespace {

// Steers a permission backend and a speech engine, both fakes, and checks which step is offered
// next. Most tests call a WelcomeViewModel directly; two load the QML view, whose own model is
// given the same coordinator and store as the fixture's vm. A test sets fields on a fake, then
// calls refresh() so that the coordinator reads them, and looks at the label or advances again.
// Requests and model loads finish only later, so tests drain events or poll before they read the
// outcome.
const QList<QPair<QString, QByteArray>> kModelFiles { { QStringLiteral("model.bin"), QByteArray(10, 'm') } };

class Welcome : public ::testing::Test {
protected:
    void SetUp() override
    {
        coordinator = std::make_unique<PermissionCoordinator>(permissions);
        // The trailing slash makes the URL name a folder: by the usual URL rules, model.bin
        // resolved against it gives packaged/model.bin, while without the slash the last segment
        // would be replaced.
        speech = std::make_unique<LocalSpeechModelStore>(engine, audioFiles,
            LocalSpeechSource::packaged(
                QUrl::fromLocalFile(dir.file(QStringLiteral("packaged")) + QLatin1Char('/')).toString()),
            dir.file(QStringLiteral("SpeechModels")), manifest);
        vm.setPermissions(coordinator.get());
        vm.setSpeech(speech.get());
    }

    void grantEverything()
    {
        // All three fields are set before the single refresh(), so the coordinator goes to full
        // access in one step.
        permissions.microphone = Mic::authorized;
        permissions.speech = Speech::authorized;
        permissions.accessibilityTrusted = true;
        coordinator->refresh();
    }

    // The model's files where the packaged copy would be.
    void providePackagedModel()
    {
        const QString packaged = dir.file(QStringLiteral("packaged"));
        for (const auto& [name, content] : kModelFiles) {
            // mkpath() also succeeds when the folder exists, so repeating it for each file does no
            // harm.
            QDir().mkpath(packaged);
            QFile file(packaged + QLatin1Char('/') + name);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            // The file is closed, and so flushed, at the end of each round; the content is on disk
            // when this returns.
            file.write(content);
        }
    }

    QQuickItem* show()
    {
        QQuickItem* root = harness.load(QStringLiteral("import QtQuick\nimport Quillvox.Settings\n"
                                                       "WelcomeView { width: 420; height: 640 }\n"),
            QSize(420, 640),
            { { QStringLiteral("speech"), QVariant::fromValue(speech.get()) },
                { QStringLiteral("permissions"), QVariant::fromValue(coordinator.get()) } });
        // ASSERT_TRUE cannot be used in a function that returns a value, so a failed load is
        // recorded here and callers assert on the returned pointer.
        EXPECT_TRUE(root) << harness.errors().toStdString();
        return root;
    }
    // Searches the loaded view's whole object tree by objectName and gives null when nothing
    // matches; show() has to come first.
    QQuickItem* named(const char* name) const
    {
        return harness.root()->findChild<QQuickItem*>(QString::fromLatin1(name));
    }

    // The order of these members matters: they are destroyed in reverse, so the view and vm go
    // before the store and coordinator they use, and those before the fakes, manifest and folder
    // they were built on.
    TestSupport::TempDir dir;
    Platform::FakePermissions permissions;
    std::unique_ptr<PermissionCoordinator> coordinator;
    Platform::FakeSpeechEngine engine;
    Platform::SndfileAudioFiles audioFiles;
    // Made from the list that the packaged and installed copies are also written from, so what the
    // store expects and what it finds agree.
    LocalSpeechManifest manifest = SpeechFixture::manifestFor(kModelFiles);
    std::unique_ptr<LocalSpeechModelStore> speech;
    WelcomeViewModel vm;
    ViewHarness harness;
};

TEST_F(Welcome, EachClickAsksForTheFirstMissingPermissionOnly)
{
    EXPECT_EQ(vm.stepLabel(), QStringLiteral("Allow microphone"));
    vm.advance();
    EXPECT_TRUE(vm.requesting());
    EXPECT_FALSE(vm.stepEnabled()) << "disabled while the request runs";
    // A click during the request must neither repeat it nor skip ahead to speech: the counts stay
    // at 1 and 0.
    vm.advance();
    EXPECT_EQ(permissions.microphoneRequests, 1);
    EXPECT_EQ(permissions.speechRequests, 0);
    // The fake keeps the request open until this call; draining the event loop then lets the
    // answer reach vm.
    permissions.answerRequests();
    TestSupport::drainEvents();
    EXPECT_FALSE(vm.requesting());
    EXPECT_TRUE(vm.microphoneGranted());

    EXPECT_EQ(vm.stepLabel(), QStringLiteral("Allow speech recognition"));
    vm.advance();
    permissions.answerRequests();
    TestSupport::drainEvents();
    EXPECT_EQ(permissions.speechRequests, 1);
    EXPECT_TRUE(vm.speechGranted());

    // Accessibility: asked for; where switching it on did not work, the user is shown how.
    EXPECT_EQ(vm.stepLabel(), QStringLiteral("Enable Accessibility"));
    // With this off, the prompt brings no grant, and the same click goes on to open the settings
    // pane. Nothing stays pending, so requesting() is false without an answer from the fake.
    permissions.accessibilityGrant = false;
    vm.advance();
    EXPECT_EQ(permissions.accessibilityPrompts, 1);
    EXPECT_EQ(permissions.openedAnchors, QStringList { QStringLiteral("Privacy_Accessibility") });
    EXPECT_FALSE(vm.requesting());
    EXPECT_FALSE(vm.accessReady());

    // Granted elsewhere: the window follows as soon as it is known.
    permissions.accessibilityTrusted = true;
    coordinator->refresh();
    EXPECT_TRUE(vm.accessReady());
    // No model file was written in this test, so the step after full access is the download.
    EXPECT_EQ(vm.stepLabel(), QStringLiteral("Download speech model"));
}

TEST_F(Welcome, AccessibilitySwitchedOnAtOnceNeedsNoInstructions)
{
    permissions.microphone = Mic::authorized;
    permissions.speech = Speech::authorized;
    coordinator->refresh();
    ASSERT_EQ(vm.stepLabel(), QStringLiteral("Enable Accessibility"));
    // Here the prompt itself brings the grant, and accessReady() is true right after the click,
    // with no refresh() or draining.
    permissions.accessibilityGrant = true;
    vm.advance();
    EXPECT_EQ(permissions.accessibilityPrompts, 1);
    EXPECT_EQ(permissions.openedAnchors, QStringList {}) << "no steps to log out and back in";
    EXPECT_TRUE(vm.accessReady());
}

TEST_F(Welcome, AMicrophoneRefusedBeforeShowsWhereToGrantIt)
{
    // A refusal leaves nothing to wait for: the click opens the settings pane, requesting() stays
    // false, and the step does not move on while access is missing.
    permissions.microphone = Mic::denied;
    coordinator->refresh();
    vm.advance();
    EXPECT_EQ(permissions.openedAnchors, QStringList { QStringLiteral("Privacy_Microphone") });
    EXPECT_FALSE(vm.requesting());
    EXPECT_EQ(vm.stepLabel(), QStringLiteral("Allow microphone"));
}

TEST_F(Welcome, TheModelStepsThenTheFirstDictation)
{
    VIEWS_REQUIRE_DISPLAY();
    providePackagedModel();
    ASSERT_TRUE(show());
    // This is the view's own model, not the fixture's vm; the clicks below act on it, so its
    // signal and state are the ones to watch.
    auto* shown = harness.root()->property("viewModel").value<WelcomeViewModel*>();
    QQuickItem* step = named("stepButton");
    EXPECT_TRUE(named("permissionCard")->isVisible());
    EXPECT_FALSE(named("speechCard")->isVisible());
    EXPECT_EQ(step->property("text").toString(), QStringLiteral("Allow microphone"));
    harness.saveScreenshot(QStringLiteral("Welcome-permissions"));

    permissions.microphone = Mic::authorized;
    coordinator->refresh();
    harness.saveScreenshot(QStringLiteral("Welcome-microphone-allowed"));
    grantEverything();
    EXPECT_FALSE(named("permissionCard")->isVisible());
    EXPECT_TRUE(named("accessReadyMark")->isVisible());
    EXPECT_TRUE(named("speechCard")->isVisible());
    EXPECT_EQ(step->property("text").toString(), QStringLiteral("Download speech model"));
    harness.saveScreenshot(QStringLiteral("Welcome-download"));

    // Downloading: the button waits; the card shows the progress.
    engine.setLoadGate(true);
    QSignalSpy done(shown, &WelcomeViewModel::done);
    harness.click(harness.centreOf(step));
    EXPECT_EQ(speech->state().kind, LocalSpeechModelState::Kind::downloading);
    EXPECT_FALSE(step->isEnabled());
    harness.saveScreenshot(QStringLiteral("Welcome-downloading"));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return speech->isPreparing(); }, 20s));
    EXPECT_FALSE(step->isEnabled());
    harness.saveScreenshot(QStringLiteral("Welcome-preparing"));
    engine.releaseLoad();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return shown->modelReady(); }, 20s));
    EXPECT_TRUE(step->isEnabled());
    EXPECT_EQ(step->property("text").toString(), QStringLiteral("Let\u2019s try it"));
    harness.saveScreenshot(QStringLiteral("Welcome-ready"));
    // A ready model does not end the window by itself; done is emitted by the click that follows,
    // taking the count from 0 to 1.
    EXPECT_EQ(done.count(), 0);
    harness.click(harness.centreOf(step));
    EXPECT_EQ(done.count(), 1);
}

TEST_F(Welcome, AnInstalledModelIsPreparedNotDownloaded)
{
    grantEverything();
    // Files in the store's own folder are enough to change the label; no call on the store is
    // needed.
    SpeechFixture::installModel(dir.file(QStringLiteral("SpeechModels")), manifest, kModelFiles);
    EXPECT_EQ(vm.stepLabel(), QStringLiteral("Prepare speech"));
    vm.advance();
    // The packaged folder stays empty here, so a download would find nothing to fetch; becoming
    // ready shows that the installed files were used.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return vm.modelReady(); }, 20s));
    EXPECT_EQ(engine.loadCount(), 1);
    EXPECT_EQ(vm.stepLabel(), QStringLiteral("Let\u2019s try it"));
}

TEST_F(Welcome, TheRingFillsAndEmptiesUnlessMotionIsReduced)
{
    VIEWS_REQUIRE_DISPLAY();
    ASSERT_TRUE(show());
    QQuickItem* root = harness.root();
    QList<double> seen;
    // The predicate never succeeds on purpose: the wait lasts the full 400 ms and each poll takes
    // a sample of the ring.
    TestSupport::waitUntil(
        [&] {
            seen.append(root->property("progress").toDouble());
            return false;
        },
        400ms);
    // Two different samples are enough: 0.2 and 0.5 would pass, a ring standing at 1.0 would not.
    EXPECT_GT(*std::max_element(seen.begin(), seen.end()), *std::min_element(seen.begin(), seen.end()));

    harness.display().setReduceMotion(true);
    TestSupport::drainEvents();
    EXPECT_EQ(root->property("progress").toDouble(), 1.0);
    // A single reading of 1.0 could be a moving ring caught when full, so it is read again after
    // 200 ms.
    TestSupport::waitUntil([] { return false; }, 200ms);
    EXPECT_EQ(root->property("progress").toDouble(), 1.0);
    harness.saveScreenshot(QStringLiteral("Welcome-reduce-motion"));
}

} // namespace
