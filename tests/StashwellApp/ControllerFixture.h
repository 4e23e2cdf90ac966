#pragma once

#include "ControllerFakes.h"
#include "FakeChooserPanel.h"
#include "FakeReactionProviderFixture.h"
#include "FakeReactionsPanel.h"
#include "Platform/Fake/FakeActivationMonitor.h"
#include "Platform/Fake/FakeNotifier.h"
#include "Platform/Fake/FakePressWatch.h"
#include "StashwellApp/AppController.h"
#include "StashwellApp/ClipAppModel.h"
#include "StashwellCore/ClipStore.h"
#include "support/TestSupport.h"

#include <QWindow>
#include <gtest/gtest.h>
#include <memory>

// The clipboard program over fakes: another program (pid 42) is in front with a focused text
// field, which takes what a Ctrl+V brings from the pasteboard. One screen, 1440 × 900, with
// 25 points of desktop panel at the top. Real: the history store in a private folder, the
// capture worker.
class ControllerFixture : public ::testing::Test, public ControllerFakes {
protected:
    static constexpr qint64 kEditor = 42;

    ControllerFixture();
    ~ControllerFixture() override;

    // Builds and starts the controller (tests may change fakes and settings first).
    void launch(Stashwell::AppOptions options = {});
    Stashwell::AppController& app() { return *controller; }
    ClipAppModel& model() { return controller->model(); }
    ClipStore& store() { return *controller->model().store(); }

    // Another program copies `text` (moving the pasteboard's change count).
    void copy(const QString& text);
    // Records a clip straight into the history, one second after the last.
    ClipRecord stored(const ClipSnapshot& snapshot);
    // Lets the program handle what has happened (queued calls, a copy's announcement), then
    // waits until the capture job that started (if any) is done.
    void settleCapture();
    // Runs queued calls and the manual clock in 25 ms steps until `done` holds (at most 10 s).
    bool settle(const std::function<bool()>& done);
    // The history's rows, newest first, by their texts.
    QStringList historyTexts();
    QString pasteboardText();
    QString rowID(const ClipRecord& record) const { return ClipAppModel::rowID(record.id); }

    TestSupport::TempDir dir;
    Platform::FakeAccessibility::ElementPtr field;
    Platform::FakeAccessibility::ElementPtr window;
    QList<Stashwell::ScreenArea> screens { { QRectF(0, 0, 1440, 900), QRectF(0, 25, 1440, 875) } };
    // The chooser's window, made before the controller asks for it at the first opening, so a
    // test can set it up first.
    std::unique_ptr<FakeChooserPanel> unclaimedPanel = std::make_unique<FakeChooserPanel>();
    FakeChooserPanel* panel = unclaimedPanel.get();
    // The reactions panel's window, likewise; and the GIF source the reactions model uses.
    std::unique_ptr<FakeReactionsPanel> unclaimedReactions = std::make_unique<FakeReactionsPanel>();
    FakeReactionsPanel* reactionsPanel = unclaimedReactions.get();
    TestSupport::FakeReactionProvider gifProvider;
    // The status item and its menu are made only when a test asks for them.
    bool withStatusItem = false;
    // Whether launch() waits for the history to be open before it returns.
    bool awaitHistory = true;
    // The windows the controller asked for, each made as a bare window over its root, and the
    // alerts it showed, each waiting for the test to answer.
    struct Alert {
        Stashwell::AlertRequest request;
        std::function<void(int)> answer;
    };
    QList<Stashwell::WindowRequest> windowRequests;
    QList<Alert> alerts;
    Platform::TypedSettings familyDefaults { QString::fromLatin1(Platform::TypedSettings::kFamilySuite),
        folder.filePath(QStringLiteral("config")) };
    Platform::FakeNotifier notifier;
    Platform::FakeActivationMonitor activation;
    Platform::FakePressWatch presses;
    // What the controller runs when the screens change.
    std::function<void()> screensChanged;
    // Ports a suite adds before the controller is made (the family's, for one).
    std::function<void(Stashwell::AppServices&)> moreServices;
    std::unique_ptr<Stashwell::AppController> controller;
};
