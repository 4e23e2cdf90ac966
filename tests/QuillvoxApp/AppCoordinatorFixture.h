#pragma once

#include "OverlayFixture.h"
#include "Platform/Fake/FakeAccessibility.h"
#include "Platform/Fake/FakeActivationMonitor.h"
#include "Platform/Fake/FakeAudioInput.h"
#include "Platform/Fake/FakeAudioOutputMute.h"
#include "Platform/Fake/FakeCueSounds.h"
#include "Platform/Fake/FakeDesktop.h"
#include "Platform/Fake/FakeDisplayPreferences.h"
#include "Platform/Fake/FakeEventMonitor.h"
#include "Platform/Fake/FakeHotKeyCenter.h"
#include "Platform/Fake/FakeLoginItems.h"
#include "Platform/Fake/FakeNotifier.h"
#include "Platform/Fake/FakePanelWindows.h"
#include "Platform/Fake/FakePasteboard.h"
#include "Platform/Fake/FakePeerIdentity.h"
#include "Platform/Fake/FakePermissions.h"
#include "Platform/Fake/FakeProgramPresence.h"
#include "Platform/Fake/FakeSelectiveAudioMuting.h"
#include "Platform/Fake/FakeSleepMonitor.h"
#include "Platform/Fake/FakeSpeechEngine.h"
#include "Platform/Fake/FakeStatusArea.h"
#include "Platform/Fake/ManualClock.h"
#include "Platform/Linux/SndfileAudioFiles.h"
#include "Platform/TypedSettings.h"
#include "Quillvox/App/AppCoordinator.h"
#include "Quillvox/App/AppWindows.h"
#include "Quillvox/App/RecordingCommands.h"
#include "Quillvox/App/RecordingFlow.h"
#include "Quillvox/App/StatusMenu.h"
#include "Quillvox/App/StatusMenuCommands.h"
#include "Quillvox/App/ThoughtPlacement.h"
#include "Quillvox/Models/AppModel.h"
#include "Quillvox/Models/Thought.h"
#include "Quillvox/Services/Recording/RecordingCoordinator.h"
#include "Quillvox/Services/Settings/SettingsStore.h"
#include "Quillvox/Store/ThoughtStore.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <memory>

namespace QuillvoxAppTesting {

// A whole dictation program over fakes: a text field of another program (pid 42) has the focus,
// the microphone and speech recognition are allowed, a small speech model is installed, and the
// recogniser answers what the test queues. Real: the stores, the recorder, the files.
class AppCoordinatorFixture : public ::testing::Test {
protected:
    static constexpr qint64 kEditor = 42;

    AppCoordinatorFixture();
    ~AppCoordinatorFixture() override;

    // Builds and starts the coordinator (tests may change fakes and settings first).
    void launch();
    Quillvox::AppServices services();
    Quillvox::AppCoordinator& app() { return *coordinator; }
    Quillvox::AppModel& model() { return coordinator->model(); }
    SettingsStore& settings() { return coordinator->settings(); }
    bool is(Quillvox::CaptureState::Case c) { return model().captureState().is(c); }

    // Advances the clock in 10 ms steps, pumping events, until `done` holds (at most `limit`).
    bool advanceUntil(const std::function<bool()>& done, Platform::Duration limit = std::chrono::seconds(20));
    // Starts with a tap and runs until the microphone runs.
    void record();
    // Feeds a second of sound into the running capture.
    void speak();
    // What the recogniser makes of the recording under way: its live stream ends with `text`.
    void hear(const QString& text);
    // Stops with a tap and runs until the thought is ready (its text from `heard`).
    void finish(const QString& heard);
    std::optional<Quillvox::Thought> stored(const QUuid& id);
    QStringList receipts;

    TestSupport::TempDir dir;
    Platform::ManualClock clock;
    std::unique_ptr<Platform::TypedSettings> defaults;
    std::unique_ptr<Platform::TypedSettings> family;
    Platform::FakeNotifier notifier;
    std::shared_ptr<Platform::FakeLoginItems> loginItems = std::make_shared<Platform::FakeLoginItems>();
    Platform::FakePermissions permissions;
    Platform::FakeAccessibility accessibility;
    Platform::FakeWorkspace workspace;
    Platform::FakeActivationMonitor activation;
    Platform::FakeKeySender keys;
    Platform::FakePasteboard pasteboard;
    Platform::FakeHotKeyCenter hotKeys;
    Platform::FakeSleepMonitor sleep;
    Platform::FakeAudioInput audioInput;
    Platform::SndfileAudioFiles audioFiles;
    Platform::FakeSpeechEngine speech;
    Platform::FakeCueSounds cueSounds;
    Platform::FakeAudioOutputMute outputMute;
    Platform::FakeSelectiveAudioMuting selectiveMute;
    Platform::FakePanelWindows panels;
    Platform::FakeDisplayPreferences display;
    Platform::FakeStatusArea statusArea;
    // The floating panels' screens and windows.
    FakeOverlayHost overlayHost;
    Platform::FakePeerIdentity peers { QStringLiteral("com.larkwen.quillvox") };
    Platform::FakeEventMonitor events;
    // Whether the screenshot program runs.
    Platform::FakeProgramPresence screenshotPresence;
    // No update feed unless a test gives the program an updater.
    Platform::Updater* updater = nullptr;
    Platform::FakeAccessibility::ElementPtr field;
    std::unique_ptr<Quillvox::AppCoordinator> coordinator;
};

} // namespace QuillvoxAppTesting
