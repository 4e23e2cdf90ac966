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
#include "StashwellApp/AppServices.h"

#include <QTemporaryDir>

// Every port the clipboard program works through, faked, with the settings of a user who has been
// through the welcome and switched capture on, in a private folder. It needs nothing of the test
// framework, so that the benchmarks can use it too.
struct ControllerFakes {
    ControllerFakes()
    {
        defaults.setValue(QStringLiteral("welcomeComplete"), true);
        defaults.setValue(QStringLiteral("captureEnabled"), true);
    }

    Stashwell::AppServices services(std::function<std::unique_ptr<ChooserPanel>(ChooserRoot&)> makePanel)
    {
        return { clock, defaults, accessibility, workspace, input, keys, pasteboard, hotKeys, sleep, programs,
            loginItems, std::move(makePanel) };
    }

    QTemporaryDir folder;
    Platform::ManualClock clock;
    Platform::TypedSettings defaults { QStringLiteral("dev.larkwen.stashwell"),
        folder.filePath(QStringLiteral("config")) };
    Platform::FakeAccessibility accessibility;
    Platform::FakeWorkspace workspace;
    Platform::FakeInputState input;
    Platform::FakeKeySender keys;
    Platform::FakePasteboard pasteboard;
    Platform::FakeHotKeyCenter hotKeys;
    Platform::FakeSleepMonitor sleep;
    Platform::FakeProgramDirectory programs;
    Platform::FakeLoginItems loginItems;
};
