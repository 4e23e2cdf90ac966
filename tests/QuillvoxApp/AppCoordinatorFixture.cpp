/*
 * Assembles a complete dictation coordinator over fake platform services, so a test can drive it
 * by tapping, speaking and moving a manual clock. The constructor prepares the desktop and the
 * settings, the test may change them, and launch() installs a small model, then builds and starts
 * the coordinator. From there record(), speak() and finish() carry one dictation from the first
 * tap to its receipt. Receipts are collected in one shared list, whose growth tells finish() that
 * the dictation has ended.
 */
#include "AppCoordinatorFixture.h"

#include "Quillvox/Overlays/FlowOverlayPanel.h"
#include "Quillvox/Services/Recording/AudioRecorder.h"
#include "Quillvox/Services/Recording/CaptureHardware.h"
#include "Quillvox/SpeechFixture.h"

#include <QDir>

using namespace Quillvox;
using namespace std::chrono_literals;

namespace QuillvoxAppTesting {

namespace {
// The program's renderer, chosen before any window is made, as its start does.
const bool kProgramRenderer = [] {
    FlowOverlayPanel::chooseRenderer();
    return true;
}();
// The manifest in launch() is computed from this same list, so the installed file and its
// description agree.
const QList<QPair<QString, QByteArray>> kModelFiles { { QStringLiteral("model.bin"), QByteArray(10, 'm') } };
} // namespace

AppCoordinatorFixture::AppCoordinatorFixture()
{
    const QString config = dir.file(QStringLiteral("config"));
    defaults = std::make_unique<Platform::TypedSettings>(QStringLiteral("com.larkwen.quillvox"), config);
    family = std::make_unique<Platform::TypedSettings>(
        QString::fromLatin1(Platform::TypedSettings::kFamilySuite), config);
    // Without this key the start would open the welcome window; the first-launch test removes it
    // again.
    defaults->setValue(QString::fromLatin1(AppCoordinator::kWelcomeSeenKey), true);
    permissions.microphone = Platform::Permissions::MicrophoneStatus::authorized;
    permissions.speech = Platform::Permissions::SpeechStatus::authorized;
    permissions.accessibilityTrusted = true;

    workspace.ownPid = 1;
    workspace.running = { kEditor };
    workspace.frontmost = kEditor;
    workspace.identifiers = { { kEditor, QStringLiteral("editor") } };
    field = accessibility.makeElement(kEditor);
    // The caret stands at offset 5, behind the five characters of "Dear ", with nothing selected,
    // so a paste appends.
    field->value = QStringLiteral("Dear ");
    field->range = Platform::TextRange { 5, 0 };
    accessibility.focused = field;
    // The focused field takes the paste chord as a real one does.
    keys.onPaste = [this] {
        const auto items = pasteboard.items();
        if (items.empty() || !field->value || !field->range)
            return;
        QString clip;
        for (const auto& [type, data] : items.front().representations) {
            if (type == QLatin1String(TextInsertionService::kPlainTextType))
                clip = QString::fromUtf8(data);
        }
        field->value = TextInsertionService::expectedValue(*field->value, *field->range, clip);
        // The caret moves behind the pasted text: 5 plus the 12 characters of "see you soon" gives
        // 17. A second paste continues from there.
        field->range = Platform::TextRange { field->range->location + clip.size(), 0 };
    };
}

AppCoordinatorFixture::~AppCoordinatorFixture()
{
    if (coordinator)
        coordinator->stop();
    // Released while the settings and fakes it was built over still exist.
    coordinator.reset();
}

void AppCoordinatorFixture::launch()
{
    const QString models = dir.file(QStringLiteral("SpeechModels"));
    const LocalSpeechManifest manifest = SpeechFixture::manifestFor(kModelFiles);
    SpeechFixture::installModel(models, manifest, kModelFiles);
    AppLocations locations;
    locations.dataRoot = dir.file(QStringLiteral("Quillvox"));
    locations.speechModelRoot = models;
    locations.speechSource = LocalSpeechSource::packaged();
    locations.speechManifest = manifest;
    locations.cueFolder = dir.file(QStringLiteral("cues"));
    locations.familyFolder = dir.file(QStringLiteral("family"));
    coordinator = std::make_unique<AppCoordinator>(services(), locations);
    // Connected before start(), so a receipt shown while starting is collected too. reset() clears
    // the pointer before it deletes the coordinator, hence the null check for a change signalled
    // during destruction.
    QObject::connect(&coordinator->model(), &AppModel::receiptChanged, [this] {
        if (coordinator && coordinator->model().receipt())
            receipts.append(*coordinator->model().receipt());
    });
    coordinator->start();
    // The thoughts are read off the main thread; the tests start from a loaded store.
    EXPECT_TRUE(
        TestSupport::waitUntil([&] { return !coordinator->store().isLoading(); }, std::chrono::seconds(30)));
    TestSupport::drainEvents();
}

AppServices AppCoordinatorFixture::services()
{
    // Filled by position, so the order must match the members of AppServices. A test that replaces
    // defaults or family must do so before launch() gets here.
    AppServices made { clock, *defaults, *family, notifier, loginItems, permissions, accessibility, workspace,
        activation, keys, pasteboard, hotKeys, sleep, audioInput, audioFiles, speech, cueSounds, outputMute,
        selectiveMute, panels, display, peers, events, screenshotPresence, updater, &overlayHost };
    made.statusArea = &statusArea;
    return made;
}

bool AppCoordinatorFixture::advanceUntil(const std::function<bool()>& done, Platform::Duration limit)
{
    // Both ends count: a limit of 20 s gives up to 2001 rounds, and the clock ends 10 ms past the
    // limit if nothing happens.
    for (Platform::Duration passed {}; passed <= limit; passed += 10ms) {
        // Real waiting lets worker threads and queued events catch up at this clock value before
        // time moves on.
        TestSupport::waitUntil(done, 20ms);
        if (done())
            return true;
        clock.advance(10ms);
    }
    return done();
}

void AppCoordinatorFixture::record()
{
    app().recordingCommands().toggleRecording();
    // A failed ASSERT leaves only this helper; the calling test goes on.
    ASSERT_TRUE(advanceUntil([this] { return is(CaptureState::Case::recording); }));
}

void AppCoordinatorFixture::speak()
{
    const std::vector<float> samples(48000, 0.2f);
    // Runs on the recorder's own queue and waits, so the samples are delivered when speak()
    // returns.
    app().recorder().hardware().queue().runAndWait([&] { audioInput.deliver(samples); });
}

void AppCoordinatorFixture::hear(const QString& text)
{
    speech.setFinishResults({ Platform::SpeechRecognition { text, {}, true, {} } });
}

void AppCoordinatorFixture::finish(const QString& heard)
{
    hear(heard);
    // Earlier dictations may have left receipts, so the wait is for one more than there were
    // before the stop.
    const int before = receipts.size();
    app().recordingCommands().toggleRecording();
    ASSERT_TRUE(advanceUntil([&] { return receipts.size() > before; }, 60s)) << "no receipt came";
}

std::optional<Thought> AppCoordinatorFixture::stored(const QUuid& id)
{
    for (const Thought& thought : app().store().thoughts()) {
        if (thought.id == id)
            return thought;
    }
    return std::nullopt;
}

} // namespace QuillvoxAppTesting
