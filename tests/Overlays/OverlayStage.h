#pragma once

#include "Platform/Fake/FakeNotifier.h"
#include "Platform/Fake/FakeSleepMonitor.h"
#include "Platform/Fake/ManualClock.h"
#include "Platform/Linux/X11PanelWindows.h"
#include "Platform/TypedSettings.h"
#include "Quillvox/App/OverlayCoordinator.h"
#include "Quillvox/Models/AppModel.h"
#include "Quillvox/Overlays/QuickOverlayHost.h"
#include "Quillvox/Services/SettingsStore.h"
#include "Quillvox/Store/ThoughtStore.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

// The dictation overlays as the program shows them, in real panel windows on the display, over
// throw-away settings and thoughts; nothing else of the program runs. Their clock keeps the
// system's pace but can be stopped, so that a moment of a flight holds still to be looked at.
struct OverlayStage {
    OverlayStage();

    // Stops the clock (timers wait), or lets it run on from where it stopped.
    void freeze(bool frozen);
    // A finished dictation: a new thought turns ready.
    void readyThought(const QString& text);

    bool rendererChosen;
    QTemporaryDir dir;
    Platform::ManualClock clock;
    QTimer ticker;
    QElapsedTimer sinceTick;
    bool frozen = false;
    Platform::TypedSettings defaults;
    Platform::TypedSettings family;
    Platform::FakeNotifier notifier;
    Platform::FakeSleepMonitor sleep;
    SettingsStore settings;
    Quillvox::ThoughtStore store;
    Quillvox::AppModel model;
    Platform::X11PanelWindows panels;
    Quillvox::QuickOverlayHost host;
    Quillvox::OverlayCoordinator overlays;
};
