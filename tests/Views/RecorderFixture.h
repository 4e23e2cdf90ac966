#pragma once

#include "Platform/Fake/FakeNotifier.h"
#include "Platform/Fake/ManualClock.h"
#include "Platform/TypedSettings.h"
#include "Quillvox/Models/AppModel.h"
#include "Quillvox/Overlays/FlowStudioRecorderModel.h"
#include "Quillvox/Overlays/RecorderPresentation.h"
#include "Quillvox/Services/Settings/SettingsStore.h"
#include "support/TestSupport.h"

#include <memory>

// What the recorder pill reads: the program's model, its settings over private files and the
// shared presentation, and the pill's view model over them.
struct RecorderParts {
    RecorderParts()
        : defaults(QStringLiteral("com.larkwen.quillvox"), dir.path())
        , settings(SettingsStore::Environment {
              .defaults = defaults, .standardDefaults = defaults, .notifier = notifier, .clock = clock })
        , recorder(model, settings, presentation)
    {
    }

    TestSupport::TempDir dir;
    Platform::ManualClock clock;
    Platform::TypedSettings defaults;
    Platform::FakeNotifier notifier;
    Quillvox::AppModel model { clock };
    SettingsStore settings;
    RecorderPresentation presentation;
    Quillvox::FlowStudioRecorderModel recorder;
};
