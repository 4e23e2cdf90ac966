#pragma once

#include "Platform/Fake/FakeNotifier.h"
#include "Platform/Fake/FakeSleepMonitor.h"
#include "Platform/Fake/ManualClock.h"
#include "Platform/Linux/SndfileAudioFiles.h"
#include "Platform/Linux/X11PanelWindows.h"
#include "Platform/TypedSettings.h"
#include "Quillvox/App/OverlayCoordinator.h"
#include "Quillvox/Models/AppModel.h"
#include "Quillvox/Overlays/QuickOverlayHost.h"
#include "Quillvox/Services/Settings/SettingsStore.h"
#include "Quillvox/Services/Sound/HistoryPlaybackController.h"
#include "Quillvox/Store/ThoughtStore.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>

// The dictation overlays as the program shows them, in real panel windows on the display, over
// throw-away settings and thoughts (`seeded`, as an earlier run left them); nothing else of the
// program runs. Their clock keeps the system's pace but can be stopped, so that a moment of a
// flight holds still to be looked at.
struct OverlayStage {
    explicit OverlayStage(const QList<Quillvox::Thought>& seeded = {});

    // `count` thoughts of varied length, one a minute back from now: the newest four in the
    // outbox, every eleventh used, the rest archived.
    static QList<Quillvox::Thought> sampleThoughts(int count);

    // Stops the clock (timers wait), or lets it run on from where it stopped.
    void freeze(bool frozen);
    // A finished dictation: a new thought turns ready.
    void readyThought(const QString& text);

    bool rendererChosen;
    QTemporaryDir dir;
    QString dataRoot;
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
    Platform::SndfileAudioFiles audioFiles;
    Quillvox::HistoryPlaybackController playback;
    Platform::X11PanelWindows panels;
    Quillvox::QuickOverlayHost host;
    Quillvox::OverlayCoordinator overlays;
};

// Reads commands line by line from standard input and hands each over as its first word and the
// rest of the line; quits the application when the input ends.
class StageCommands : public QObject {
public:
    explicit StageCommands(std::function<void(const QString& command, const QString& rest)> run);

private:
    std::function<void(const QString&, const QString&)> m_run;
    QByteArray m_pending;
};
