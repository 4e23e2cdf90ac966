#pragma once

#include "Platform/Fake/FakeAccessibility.h"
#include "Platform/Fake/FakeDesktop.h"
#include "Platform/Fake/FakeHotKeyCenter.h"
#include "Platform/Fake/FakeLoginItems.h"
#include "Platform/Fake/FakePasteboard.h"
#include "Platform/Fake/FakeProgramDirectory.h"
#include "Platform/Fake/FakeSleepMonitor.h"
#include "Platform/Fake/ManualClock.h"
#include "Platform/TypedSettings.h"
#include "StashwellApp/AppController.h"
#include "StashwellApp/ChooserPanel.h"
#include "StashwellApp/ClipAppModel.h"
#include "StashwellCore/ClipStore.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <memory>

// The chooser's window as the controller sees it, recording what it was asked.
class FakeChooserPanel final : public ChooserPanel {
public:
    void setHeld(bool value) override { held = value; }
    QSizeF fittingSize() override { return fitting; }
    void setFrame(const QRectF& value) override { frames.append(value); }
    QRectF frame() const override { return frames.isEmpty() ? QRectF() : frames.last(); }
    void orderFront() override { visible = true; }
    void orderOut() override
    {
        resignKey();
        visible = false;
    }
    bool isVisible() const override { return visible; }
    void makeKey() override
    {
        key = true;
        ++keyTaken;
    }
    void resignKey() override
    {
        if (key)
            ++keyGivenBack;
        key = false;
    }
    bool isKey() const override { return key; }
    void layoutNow() override { ++layouts; }
    bool isEditingText() const override { return editing; }
    // A key pressed while the panel has the keyboard; answers whether it was used up.
    bool press(std::uint32_t keyCode, bool shift = false) { return onKey && onKey(keyCode, shift); }

    bool held = false;
    QSizeF fitting { 380, 400 };
    QList<QRectF> frames;
    bool visible = false;
    bool key = false;
    bool editing = false;
    int keyTaken = 0;
    int keyGivenBack = 0;
    int layouts = 0;
};

// The clipboard program over fakes: another program (pid 42) is in front with a focused text
// field, which takes what a Ctrl+V brings from the pasteboard. One screen, 1440 × 900, with
// 25 points of desktop panel at the top. Real: the history store in a private folder, the
// capture worker.
class ControllerFixture : public ::testing::Test {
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
    // One tick of the 0.5 s timer, then waits until the capture job it started (if any) is done.
    void tick();
    // Runs queued calls and the manual clock in 25 ms steps until `done` holds (at most 10 s).
    bool settle(const std::function<bool()>& done);
    // The history's rows, newest first, by their texts.
    QStringList historyTexts();
    QString pasteboardText();
    QString rowID(const ClipRecord& record) const { return ClipAppModel::rowID(record.id); }

    TestSupport::TempDir dir;
    Platform::ManualClock clock;
    std::unique_ptr<Platform::TypedSettings> defaults;
    Platform::FakeAccessibility accessibility;
    Platform::FakeWorkspace workspace;
    Platform::FakeInputState input;
    Platform::FakeKeySender keys;
    Platform::FakePasteboard pasteboard;
    Platform::FakeHotKeyCenter hotKeys;
    Platform::FakeSleepMonitor sleep;
    Platform::FakeProgramDirectory programs;
    Platform::FakeLoginItems loginItems;
    Platform::FakeAccessibility::ElementPtr field;
    Platform::FakeAccessibility::ElementPtr window;
    QList<Stashwell::ScreenArea> screens { { QRectF(0, 0, 1440, 900), QRectF(0, 25, 1440, 875) } };
    // The chooser's window, made before the controller asks for it at the first opening, so a
    // test can set it up first.
    std::unique_ptr<FakeChooserPanel> unclaimedPanel = std::make_unique<FakeChooserPanel>();
    FakeChooserPanel* panel = unclaimedPanel.get();
    // The status item and its menu are made only when a test asks for them.
    bool withStatusItem = false;
    std::unique_ptr<Stashwell::AppController> controller;
};
