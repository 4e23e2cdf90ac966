#pragma once

#include "Platform/Fake/FakeAccessibility.h"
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
#include "Platform/Fake/FakeScreenCapture.h"
#include "Platform/Fake/FakeSleepMonitor.h"
#include "Platform/Fake/ManualClock.h"
#include "Platform/TypedSettings.h"
#include "Snaprill/FolderDialogs.h"
#include "Snaprill/Model.h"
#include "Snaprill/MouseEngine.h"
#include "support/TestSupport.h"

#include <QImage>
#include <memory>

// Folder questions a test answers.
class FakeFolderDialogs final : public Snaprill::FolderDialogs {
public:
    std::optional<SaveChoice> saveAnswer;
    std::optional<QString> chosenFolder;
    QString pictures;
    int questions = 0;
    int pickers = 0;
    // Where each picker opened.
    std::vector<QString> pickerFolders;
    // Answers held back until the test lets them go, as a user who takes a moment.
    bool holdAnswers = false;
    std::vector<std::function<void()>> pending;

    void askToAlsoSave(std::function<void(SaveChoice)> done) override
    {
        ++questions;
        auto answer = [done, choice = saveAnswer.value_or(SaveChoice::cancel)] { done(choice); };
        holdAnswers ? pending.push_back(answer) : answer();
    }
    void chooseFolder(const QString& startIn, std::function<void(std::optional<QString>)> done) override
    {
        ++pickers;
        pickerFolders.push_back(startIn);
        auto answer = [done, folder = chosenFolder] { done(folder); };
        holdAnswers ? pending.push_back(answer) : answer();
    }
    QString picturesFolder() const override { return pictures; }
    void answerAll()
    {
        while (!pending.empty()) {
            auto next = pending.front();
            pending.erase(pending.begin());
            next();
        }
    }
};

// The desktop of one screenshot program in a test: every port a fake, settings in a folder of
// the test's own. The desktop's image is a known pattern so that captured pixels can be checked.
class SnaprillFixture : public ::testing::Test {
protected:
    SnaprillFixture();
    ~SnaprillFixture() override;

    Snaprill::Model::Services modelServices();
    Snaprill::MouseEngine::Services engineServices();
    // A model over the fakes, made on first use.
    Snaprill::Model& model();

    // The PNG the fake clipboard holds, decoded; a null image when there is none.
    QImage clipboardImage() const;
    // The pattern's pixels in a rectangle of the desktop.
    QImage desktopPart(const QRect& pixels) const;

    TestSupport::TempDir dir;
    Platform::ManualClock clock;
    Platform::TypedSettings defaults;
    Platform::TypedSettings familyDefaults;
    Platform::FakeNotifier notifier;
    Platform::FakePermissions permissions;
    Platform::FakeScreenCapture screens;
    std::shared_ptr<Platform::FakeLoginItems> loginItems = std::make_shared<Platform::FakeLoginItems>();
    FakeFolderDialogs dialogs;
    Platform::FakeEventMonitor events;
    Platform::FakeInputState input;
    Platform::FakePasteboard pasteboard;
    Platform::FakeCueSounds sounds;
    Platform::FakePanelWindows panels;
    Platform::FakeDisplayPreferences display;
    Platform::FakeWorkspace workspace;
    Platform::FakeAccessibility accessibility;
    Platform::FakeSleepMonitor sleep;
    Platform::FakeHotKeyCenter hotKeys;

private:
    std::unique_ptr<Snaprill::Model> m_model;
};
