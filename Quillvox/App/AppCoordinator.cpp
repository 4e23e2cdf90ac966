/*
 * Builds the parts of a dictation program from the platform services it is given, joins them
 * through callbacks, and runs them between start() and stop(). The constructor makes and links the
 * parts; start() then connects the signals, registers the shortcut, and leaves slower work such as
 * the panels and the welcome window to later turns of the event loop. Triggers from the shortcut,
 * the wheel, the status menu and the panels meet in RecordingCommands, which is given the flow and
 * the placement to work with. Settings changes arrive as signals and are applied again from the
 * stored values. The parts hold references to one another, so the order of construction and
 * teardown matters.
 */
#include "Quillvox/App/AppCoordinator.h"

#include "Family/FamilyLoginDefault.h"
#include "Family/SystemHoldExclusions.h"
#include "Family/TovrenFamilyRuntime.h"
#include "Platform/ActivationMonitor.h"
#include "Platform/Clock.h"
#include "Platform/MainThread.h"
#include "Platform/SerialQueue.h"
#include "Platform/SleepMonitor.h"
#include "Platform/TypedSettings.h"
#include "Platform/Workspace.h"
#include "Quillvox/App/AppWindows.h"
#include "Quillvox/App/FamilyLink.h"
#include "Quillvox/App/HoldWheel.h"
#include "Quillvox/App/OverlayCoordinator.h"
#include "Quillvox/App/RecordingCommands.h"
#include "Quillvox/App/RecordingFlow.h"
#include "Quillvox/App/StatusMenu.h"
#include "Quillvox/App/StatusMenuCommands.h"
#include "Quillvox/App/ThoughtPlacement.h"
#include "Quillvox/Models/AppModel.h"
#include "Quillvox/Overlays/OverlayHost.h"
#include "Quillvox/Overlays/RecorderPresentation.h"
#include "Quillvox/Services/Recording/AudioRecorder.h"
#include "Quillvox/Services/Recording/CaptureStartupTrace.h"
#include "Quillvox/Services/Recording/RecordingCoordinator.h"
#include "Quillvox/Services/Recording/RecordingShortcutService.h"
#include "Quillvox/Services/Settings/SettingsStore.h"
#include "Quillvox/Services/Sound/HistoryPlaybackController.h"
#include "Quillvox/Services/Sound/RecordingAudioFeedback.h"
#include "Quillvox/Services/Sound/SelectiveAudioMuteWorker.h"
#include "Quillvox/Services/Speech/LocalSpeechModelStore.h"
#include "Quillvox/Services/Speech/LocalSpeechTranscriber.h"
#include "Quillvox/Services/Speech/SpeechLatencyTrace.h"
#include "Quillvox/Services/System/LoginItemBackend.h"
#include "Quillvox/Services/System/LoginItemController.h"
#include "Quillvox/Services/System/PermissionCoordinator.h"
#include "Quillvox/Store/ThoughtStore.h"

#include <QDateTime>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QQuickView>

namespace Quillvox {

// With QtInfoMsg as the lowest level, info lines and warnings are written by default, while debug
// lines, such as the one for a successful receipt, stay out unless a logging rule turns them on.
Q_LOGGING_CATEGORY(lcApp, "com.larkwen.quillvox.app", QtInfoMsg)

AppCoordinator::AppCoordinator(AppServices services, AppLocations locations, QObject* parent)
    : QObject(parent)
    , m_services(std::move(services))
    , m_locations(std::move(locations))
{
    // From here on the order is that of need: a part passed as *m_something must already exist,
    // because dereferencing a unique_ptr that is still null is undefined. Parts that need one that
    // comes later reach it through a callback instead.
    m_model = std::make_unique<AppModel>(m_services.clock);
    // The braces are filled by position, so the values must keep the order of the struct's fields.
    // The same defaults go into the first two places.
    SettingsStore::Environment environment { m_services.defaults, m_services.defaults,
        &m_services.familyDefaults, m_services.notifier, m_services.clock, nullptr,
        LoginItemBackend::system(m_services.loginItems) };
    m_settings = std::make_unique<SettingsStore>(std::move(environment));
    m_permissions
        = std::make_unique<PermissionCoordinator>(m_services.permissions, m_services.asksOffMainThread);
    // The thoughts of years take a while to read: they are read off the main thread.
    m_storeReader = std::make_unique<Platform::SerialQueue>(QStringLiteral("com.larkwen.quillvox.store"));
    // The outbox time as the settings just read it: the store would otherwise open and parse the
    // program's settings file a second time for it.
    m_store = std::make_unique<ThoughtStore>(std::shared_ptr<StoreFileManager>(), m_locations.dataRoot,
        m_settings->outboxArchiveAfter(), ThoughtStore::DateSource {}, ThoughtStore::UptimeSource {}, nullptr,
        m_storeReader.get());
    m_selectiveMute = std::make_unique<SelectiveAudioMuteWorker>(m_services.selectiveMute);
    m_audioFeedback = std::make_unique<RecordingAudioFeedback>(*m_selectiveMute, m_services.outputMute,
        m_services.cueSounds, m_services.clock, m_services.familyDefaults, m_locations.cueFolder);
    m_recorder = std::make_unique<AudioRecorder>(m_services.audioInput, m_services.audioFiles);
    // A speech source given in the locations wins over the one in the settings. The settings are
    // read either way, since value_or evaluates its argument before it chooses.
    m_speechModels = std::make_unique<LocalSpeechModelStore>(m_services.speech, m_services.audioFiles,
        m_locations.speechSource.value_or(LocalSpeechSource::fromSettings(m_services.defaults)),
        m_locations.speechModelRoot, m_locations.speechManifest);
    m_transcriber = std::make_unique<LocalSpeechTranscriber>(*m_speechModels);
    m_insertion = std::make_unique<TextInsertionService>(m_services.accessibility, m_services.workspace,
        m_services.keys, m_services.pasteboard, m_services.clock);
    m_recordingShortcut = std::make_unique<RecordingShortcutService>(m_services.hotKeys, m_services.clock);
    m_playback = std::make_unique<HistoryPlaybackController>(m_services.clock, m_services.audioFiles);
    m_latency = std::make_unique<SpeechLatencyTrace>(m_services.clock);
    m_startupTrace = std::make_unique<CaptureStartupTrace>(m_services.clock);
    // Made before the family link and the wheel, because both are handed this same object by
    // reference.
    m_exclusions = std::make_unique<SystemHoldExclusions>(
        m_services.workspace, m_services.accessibility, m_services.clock);
    // The callbacks below may be kept by other objects, so they hold this guarded pointer, which
    // turns null once the coordinator's QObject is gone. It does not tell whether a member has
    // been made yet; callbacks that can run before that need a check of their own.
    QPointer<AppCoordinator> self(this);
    // The link is made before the wheel, yet has to steer it. Its callbacks therefore look up
    // m_wheel at the time of the call and also test it for null, which covers both the rest of
    // this constructor and the time after the destructor has reset the wheel. Without a wheel the
    // two that answer a question return false.
    m_familyLink = std::make_unique<FamilyLink>(
        FamilyLink::Environment { m_services.clock, m_services.peers, m_locations.familyFolder,
            m_services.sleep, m_services.screenshotProgram, *m_model, *m_settings, *m_permissions,
            *m_exclusions },
        FamilyLink::Hold {
            .startWatching = [self] { return self && self->m_wheel && self->m_wheel->startWatching(); },
            .giveBack =
                [self](std::function<void()> done) {
                    // done is called even when there is no wheel: the caller passed it to learn
                    // that the hold is free, and with no wheel there is nothing to wait for.
                    if (self && self->m_wheel)
                        self->m_wheel->giveBack(std::move(done));
                    else
                        done();
                },
            .refreshPressDecision =
                [self] {
                    if (self && self->m_wheel)
                        self->m_wheel->refreshPressDecision();
                },
            .siblingPetalsChanged =
                [self] {
                    if (self && self->m_wheel)
                        self->m_wheel->siblingPetalsChanged();
                },
            .reconfigurePending
            = [self] { return self && self->m_wheel && self->m_wheel->reconfigurePending(); },
            .reconfigureWhenFree =
                [self] {
                    if (self && self->m_wheel)
                        self->m_wheel->reconfigureWhenFree();
                },
        });
    m_placement = std::make_unique<ThoughtPlacement>(
        ThoughtPlacement::Environment { *m_model, *m_settings, *m_store, *m_insertion, m_services.pasteboard,
            m_services.workspace, m_services.clock, *m_latency, *m_playback });
    // Handed over as a function rather than a value, so that the placement gets the program
    // remembered at the moment it asks, not the empty value of construction time.
    m_placement->lastExternalApplication
        = [self] { return self ? self->m_lastExternalApplication : std::nullopt; };
    // The flow and the recording commands need each other. The flow comes first and reaches the
    // commands through the recording callback; the commands then take the flow by reference. That
    // callback must return a reference, so it has no way to answer "none": it captures this
    // unguarded and must not be called before m_recordingCommands is set.
    m_recordingFlow = std::make_unique<RecordingFlow>(
        RecordingFlow::Environment { *m_model, *m_settings, *m_permissions, *m_audioFeedback, *m_speechModels,
            *m_playback, *m_startupTrace },
        RecordingFlow::Actions {
            .recording = [this]() -> RecordingCoordinator& { return m_recordingCommands->recording(); },
            .showPill =
                [self] {
                    if (!self)
                        return;
                    if (OverlayCoordinator* overlays = self->overlays())
                        overlays->show();
                },
            .stopping =
                [self] {
                    if (self)
                        self->m_placement->stopping();
                },
            .discarding =
                [self] {
                    if (self)
                        self->m_placement->forgetCaptureTarget();
                },
        });
    // The history callback goes through m_menuCommands, which is made last of all, so it must not
    // be called while this constructor is still running.
    m_recordingCommands = std::make_unique<RecordingCommands>(
        RecordingCommands::Environment { m_services.clock, m_services.audioFiles, *m_model, *m_store,
            *m_recorder, *m_speechModels, *m_transcriber, *m_audioFeedback, *m_recordingFlow, *m_placement,
            m_latency.get(), m_startupTrace.get() },
        RecordingCommands::Actions {
            .overlays = [self] { return self ? self->overlays() : nullptr; },
            .openHistory =
                [self] {
                    if (self)
                        self->m_menuCommands->openHistory();
                },
        });
    m_windows = std::make_unique<AppWindows>(
        AppWindows::Environment { m_services.panels, m_services.display, m_services.familyDefaults,
            m_services.clock, m_locations.familyFolder, *m_model, *m_settings, *m_permissions,
            *m_speechModels },
        AppWindows::Actions {
            .historyAvailable = [self] { return self && self->historyAvailable(); },
            .openHistory =
                [self] {
                    if (self)
                        self->m_menuCommands->openHistory();
                },
            .openPermissions =
                [self] {
                    if (self)
                        self->m_windows->openWelcome();
                },
            .welcomeDone =
                [self] {
                    if (self)
                        self->welcomeDone();
                },
        });
    // Turns a coordinator method into a guarded callback. QPointer has no ->* operator, hence the
    // plain pointer from data().
    const auto call = [self](void (AppCoordinator::*method)()) {
        return [self, method] {
            if (self)
                (self.data()->*method)();
        };
    };
    // Does the same for the status menu's commands. Only the coordinator is tested here, not
    // m_menuCommands, so these callbacks must not fire before the end of this constructor, where
    // that object is made.
    const auto fromMenu = [self](void (StatusMenuCommands::*command)()) {
        return [self, command] {
            if (self)
                (self->m_menuCommands.get()->*command)();
        };
    };
    // Both the wheel and the status menu get their recording callbacks from here, so a toggle from
    // either ends in the same RecordingCommands method.
    const auto record = [self](void (RecordingCommands::*command)()) {
        return [self, command] {
            if (self)
                (self->m_recordingCommands.get()->*command)();
        };
    };
    m_familyLink->openSettings = [self] {
        if (self)
            self->openSettings();
    };
    // The wheel takes the QML engine of m_windows and the runtime of m_familyLink, so both must
    // exist by now and must outlive it.
    m_wheel = std::make_unique<HoldWheel>(
        HoldWheel::Environment { m_services.events, m_services.workspace, m_services.clock, m_services.panels,
            m_windows->engine(), m_services.cueSounds, m_services.familyDefaults, *m_model, *m_settings,
            *m_permissions, *m_exclusions, m_familyLink->runtime() },
        HoldWheel::Actions {
            .ownsHold = [self] { return self && self->m_familyLink->ownsInput(); },
            .legacyScreenshotProgram
            = [self] { return self && self->m_familyLink->legacyScreenshotProgram(); },
            .sessionActive = [self] { return self && self->m_familyLink->sessionActive(); },
            .siblings =
                [self] {
                    // With the coordinator gone, the answer is a default-made Siblings rather than
                    // a guess about the other programs.
                    if (!self)
                        return HoldWheel::Siblings {};
                    const FamilyLink& link = *self->m_familyLink;
                    return HoldWheel::Siblings { link.clipReady(), link.reactionsReady(), link.shotReady() };
                },
            .recentsAvailable
            = [self] { return self && self->historyAvailable() && !self->m_store->thoughts().isEmpty(); },
            .escapeCancelsRecording =
                [self] {
                    if (!self)
                        return false;
                    return self->m_recordingFlow->escapeCancels();
                },
            .cancelRecordingWithEscape = record(&RecordingCommands::cancelRecordingWithEscape),
            .toggleRecording = record(&RecordingCommands::toggleRecording),
            .stopRecording = record(&RecordingCommands::stopRecording),
            .openHistory = fromMenu(&StatusMenuCommands::openHistory),
            .openSettings = call(&AppCoordinator::openSettings),
            .configured =
                [self] {
                    // Closes the circle between the two: the link tells the wheel when to
                    // reconfigure, and the wheel, once configured, has the link send its
                    // readiness.
                    if (self)
                        self->m_familyLink->sendReadiness();
                },
        });
    m_status = std::make_unique<StatusMenu>(
        StatusMenu::Environment { *m_model, *m_settings, m_services.display, m_services.clock,
            m_services.notifier, m_services.updater, m_services.overlayHost != nullptr,
            m_services.statusArea },
        StatusMenu::Actions {
            .toggleRecording = record(&RecordingCommands::toggleRecording),
            .togglePill = fromMenu(&StatusMenuCommands::togglePill),
            .togglePaused = fromMenu(&StatusMenuCommands::togglePaused),
            .openHistory = fromMenu(&StatusMenuCommands::openHistory),
            .showFlow = fromMenu(&StatusMenuCommands::showFlow),
            .openSettings = call(&AppCoordinator::openSettings),
            .toggleLaunchAtLogin = fromMenu(&StatusMenuCommands::toggleLaunchAtLogin),
            .quit =
                [self] {
                    // onQuit starts as an empty lambda, so Quit does nothing until the owner sets
                    // it. It must not be set to an empty std::function, since calling one throws.
                    if (self)
                        self->onQuit();
                },
            .hasThoughtsPanel =
                [self] {
                    // Panels still in the making count as present. Before the start-up panels are
                    // made the answer is true even without a stack panel; once they are made, it
                    // is true only if the stack panel exists. Without an overlay host it is false.
                    return self && self->overlays()
                        && (self->overlays()->stackPanel() || !self->overlays()->startupPanelsMade());
                },
            .pillHidden = [self] { return self && self->overlays() && self->overlays()->hiddenFromScreen(); },
            .recentThoughtsShown =
                [self] {
                    // The panel being visible is not enough: the presentation must also have its
                    // library expanded, or the recent thoughts do not count as shown.
                    return self && self->overlays() && self->m_model->isStackVisible()
                        && self->overlays()->presentation().libraryExpanded();
                },
            .isBusy = [self] { return self && self->m_menuCommands->isBusy(); },
        });
    // Made last because it takes both the status menu and the wheel by reference, while the menu
    // reaches back to it through the callbacks above.
    m_menuCommands = std::make_unique<StatusMenuCommands>(
        StatusMenuCommands::Environment { *m_model, *m_settings, *m_store, *m_status, *m_wheel },
        StatusMenuCommands::Actions {
            .overlays = [self] { return self ? self->overlays() : nullptr; },
            .rememberFrontmostApplication =
                [self] {
                    if (self)
                        self->rememberFrontmostApplication();
                },
        });
}

AppCoordinator::~AppCoordinator()
{
    // The windows and panels go before the services they show; what they change on the way out
    // (a shortcut capture ending) is no longer acted on.
    m_settings->disconnect(this);
    // The wheel and the family link watch the settings by themselves since watchSettings(), so
    // dropping the coordinator's own connections does not cover theirs.
    m_settings->disconnect(m_wheel.get());
    m_settings->disconnect(m_familyLink.get());
    // The windows go here, but the AppWindows object stays until the members are destroyed: the
    // wheel was given its engine, and is itself reset while the engine, the link and the
    // exclusions still exist.
    m_windows->destroyWindows();
    // The hold and the family link end before the wheel they drive.
    m_wheel.reset();
    // Reset by hand because the member order alone would destroy the panels only after the status
    // menu, the wheel and the windows object.
    m_overlays.reset();
    m_status->destroyIcon();
}

// Makes the panels' coordinator at the first call and returns the same one from then on. The
// result is null when there is no overlay host, so callers test it. A mere question can be what
// creates it; historyAvailable() reads m_overlays directly to avoid that.
OverlayCoordinator* AppCoordinator::overlays()
{
    if (m_overlays || !m_services.overlayHost)
        return m_overlays.get();
    QPointer<AppCoordinator> self(this);
    // Everything passed here is borrowed, including the playback and the startup trace given as
    // plain pointers, so these objects must outlive m_overlays.
    OverlayCoordinator::Environment environment { *m_model, *m_store, *m_settings, m_services.defaults,
        m_services.clock, *m_services.overlayHost, &m_services.sleep, m_startupTrace.get(),
        m_playback.get() };
    OverlayCoordinator::Callbacks callbacks;
    callbacks.onRecord = [self] {
        if (self)
            self->m_recordingCommands->toggleRecording();
    };
    callbacks.onStop = [self] {
        if (self)
            self->m_recordingCommands->stopRecording();
    };
    callbacks.onCancel = [self] {
        if (self)
            self->m_recordingCommands->discardCurrentRecording();
    };
    callbacks.onInsert = [self](const Thought& thought) {
        if (self)
            self->m_recordingCommands->insert(thought);
    };
    callbacks.onOpenHistory = [self] {
        if (self)
            self->m_menuCommands->openHistory();
    };
    // A retry goes straight to the recording coordinator, while the other recording callbacks use
    // the commands around it.
    callbacks.onRetry = [self](const Thought& thought) {
        if (self)
            self->m_recordingCommands->recording().retry(thought);
    };
    // Reading a thought and viewing a note by its id end in the same call; this one merely takes
    // the id out of the thought.
    callbacks.onRead = [self](const Thought& thought) {
        if (self)
            self->m_recordingCommands->viewRecoveryNote(thought.id);
    };
    callbacks.onViewNote = [self](const QUuid& id) {
        if (self)
            self->m_recordingCommands->viewRecoveryNote(id);
    };
    callbacks.onCopy = [self](const QString& text) {
        if (self && !TextInsertionService::writeTextItem(text, self->m_services.pasteboard, false))
            qCWarning(lcApp) << "The copy did not reach the clipboard";
    };
    // m_overlays is set only after the new object's constructor has returned. That constructor
    // must not come back to overlays(), which would still find nothing and build a second one.
    m_overlays = std::make_unique<OverlayCoordinator>(std::move(environment), std::move(callbacks));
    return m_overlays.get();
}

// Runs once: a second call returns at once, and since neither flag is ever cleared, a stopped
// coordinator cannot be started again. Handlers are put in place before the things that fire them
// are switched on.
void AppCoordinator::start()
{
    if (m_started)
        return;
    m_started = true;
    QPointer<AppCoordinator> self(this);

    // Open at login for a new user, decided once; then the login item's state for the menu. Thoughts
    // tell an existing user too, so the decision waits for them to be read.
    m_store->whenLoaded(this, [this, self] {
        // Either sign is enough. Someone who never stored a shortcut but has one saved thought
        // counts as existing; with no stored shortcut and no thoughts the user is new.
        const bool existingUser = m_services.defaults.contains(QStringLiteral("recordingShortcut"))
            || !m_store->thoughts().isEmpty();
        const LoginItemBackend backend = m_settings->loginItem()->backend();
        // The backend is copied into the callback, so it does not depend on the settings object
        // when it runs. resume is called whatever the outcome of the operation, so a failure to
        // set the login item does not stop what follows.
        FamilyLoginDefault::apply(
            existingUser, m_services.defaults,
            [self, backend](std::function<void()> resume) {
                if (!self) {
                    // Even with the coordinator gone, resume must be called, or the one waiting
                    // for it would never go on.
                    resume();
                    return;
                }
                backend.run(LoginItemBackend::Operation::initialize(), self,
                    [resume](const LoginItemBackend::Outcome&) { resume(); });
            },
            [self] {
                if (self)
                    self->m_settings->loginItem()->perform(LoginItemBackend::Operation::refresh());
            });
    });

    // The signal connected next reports later changes only, so the program in front at launch is
    // recorded here by hand.
    rememberFrontmostApplication();
    connect(&m_services.activation, &Platform::ActivationMonitor::activeWindowChanged, this,
        &AppCoordinator::rememberFrontmostApplication);

    m_recordingCommands->wire();

    configureStatusItem();
    observeSettings();
    m_wheel->watchSettings();
    m_familyLink->watchSettings();
    // The link starts before the wheel is configured, because the wheel asks it who owns the hold
    // and reports back to it when configured.
    m_familyLink->start();
    m_wheel->configure();

    // The three handlers are set before configureShortcut() registers the shortcut, so a press
    // right after registration already finds them.
    m_recordingShortcut->onTap = [self] {
        if (self)
            self->m_recordingCommands->toggleRecording();
    };
    m_recordingShortcut->onPress = [self] {
        if (self)
            self->m_recordingCommands->beginHeldRecording();
    };
    m_recordingShortcut->onRelease = [self] {
        if (self)
            self->m_recordingCommands->heldRecordingReleased();
    };

    // A held shortcut cannot be released while the machine sleeps: the recording ends as if it
    // had been.
    connect(&m_services.sleep, &Platform::SleepMonitor::willSleep, this, [this] {
        m_recordingShortcut->cancelHeldInput();
        m_recordingFlow->heldReleased();
    });

    connect(
        m_settings.get(), &SettingsStore::recordingShortcutChanged, this, &AppCoordinator::configureShortcut);
    connect(m_settings.get(), &SettingsStore::isCapturingShortcutChanged, this,
        &AppCoordinator::configureShortcut);
    configureShortcut();

    applyVisibility();
    // The overlays (their QML views, shadows and blur) are built once the event loop has turned,
    // after whatever was asked of the program while it started: the pill is not what a caller
    // waits for. The host readies the engine and each view's component in turns of their own, so
    // no one turn keeps a caller waiting long. Anything that needs them sooner builds them at once.
    const auto showOverlays = [self] {
        // This runs in a later turn, and stop() may have come in between. Without the check,
        // overlays() would build and show panels in a program that is already shutting down.
        if (!self || self->m_stopped)
            return;
        if (OverlayCoordinator* overlays = self->overlays())
            overlays->show();
    };
    // Without a host the posted call finds overlays() null and does nothing.
    if (m_services.overlayHost)
        m_services.overlayHost->prepare(showOverlays);
    else
        Platform::postTo(this, showOverlays);
    m_store->whenLoaded(this,
        [this] { m_store->pruneAudio(m_settings->retainAudioDays(), QDateTime::currentDateTimeUtc()); });
    m_transcriber->prewarmIfInstalled();

    // The welcome is a whole window, its view compiled as it is made: it is made in a turn of its
    // own, so that the program answers its callers meanwhile.
    if (!m_services.defaults.boolValue(QString::fromLatin1(kWelcomeSeenKey)).value_or(false)) {
        Platform::postTo(this, [self] {
            if (self && !self->m_stopped)
                self->openWelcomeInTurn();
        });
    }
}

// Does nothing before start() or on a second call. The destructor does not call it, so the owner
// has to, before letting the coordinator go.
void AppCoordinator::stop()
{
    if (!m_started || m_stopped)
        return;
    m_stopped = true;
    // The ways to begin a recording are closed first: the pending start, the shortcut, the wheel
    // and the family link. Only then is the current recording cancelled, so that none of them can
    // start another one behind it.
    m_recordingFlow->cancelPendingStart();
    m_recordingShortcut->unregister();
    m_wheel->stop();
    m_familyLink->stop();
    m_playback->stop();
    m_recordingCommands->recording().cancel(false);
    m_recordingCommands->recording().finalization().cancelAll();
    // Other programs' sound is never left muted behind us.
    m_audioFeedback->restore();
}

// Keeps the last program in front that was not this one. If process 4120 is in front and then this
// program's own window comes forward, the value stays 4120; it also stays when no front process is
// known.
void AppCoordinator::rememberFrontmostApplication()
{
    const auto front = m_services.workspace.frontmostProcess();
    if (front && *front != m_services.workspace.currentProcess())
        m_lastExternalApplication = *front;
}

void AppCoordinator::configureShortcut()
{
    // While the user types a new shortcut the old one must not fire.
    const auto shortcut = m_settings->isCapturingShortcut() ? std::nullopt : m_settings->recordingShortcut();
    // Runs again when the shortcut changes and when a capture begins or ends. During a capture an
    // empty shortcut is configured; when it ends, the stored one is read and registered again.
    const std::optional<QString> error = m_recordingShortcut->configure(shortcut);
    QPointer<AppCoordinator> self(this);
    // The result is stored in a later turn because this method often runs inside a settings
    // signal, and writing to the settings there would change them while they are still announcing
    // the last change. An empty result is passed on too, which replaces an earlier error.
    Platform::postTo(this, [self, error] {
        if (self)
            self->m_settings->setShortcutError(error);
    });
}

void AppCoordinator::observeSettings()
{
    // Permissions are changed outside this program, so they are read again whenever it becomes
    // active.
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            m_permissions->refresh();
    });
    // One loop can serve the three signals only because they share a signature: the braced list
    // must deduce to a single pointer type.
    for (auto changed : { &SettingsStore::showInDockChanged, &SettingsStore::showInMenuBarChanged,
             &SettingsStore::isPausedChanged })
        connect(m_settings.get(), changed, this, &AppCoordinator::applyVisibility);
    connect(m_model.get(), &AppModel::captureStateChanged, this, [this] { m_status->updateIcon(); });
    connect(m_model.get(), &AppModel::receiptChanged, this, &AppCoordinator::logReceipt);
    connect(m_model.get(), &AppModel::transientMessageChanged, this, &AppCoordinator::logTransientMessage);
    // The signal above reports changes only, so the first icon is set here.
    m_status->updateIcon();
}

// Also called when the receipt is cleared, in which case there is nothing to log. A failure is
// told through the status icon only when overlays() is null, which means there is no overlay host.
void AppCoordinator::logReceipt()
{
    const auto& receipt = m_model->receipt();
    if (!receipt)
        return;
    // The receipt panel shows every receipt; a successful one is routine in the log, and without
    // panels the status icon tells a failure.
    if (!m_model->receiptIsFailure()) {
        qCDebug(lcApp).noquote() << "Receipt:" << *receipt;
        return;
    }
    qCInfo(lcApp).noquote() << "Receipt:" << *receipt;
    if (!overlays())
        tellThroughStatusItem(*receipt);
}

void AppCoordinator::logTransientMessage()
{
    const auto& message = m_model->transientMessage();
    if (!message || message->isEmpty())
        return;
    qCInfo(lcApp).noquote() << "Message:" << *message;
    tellThroughStatusItem(*message);
}

void AppCoordinator::tellThroughStatusItem(const QString& text)
{
    // Messages have no panel of their own: the status icon tells them where the user sees it.
    m_status->tell(text);
}

// --- status menu ---

void AppCoordinator::configureStatusItem()
{
    m_status->configure();
    // The start-up panels may still be in the making: the Thoughts items show meanwhile and stay
    // only if the panel could be made.
    if (overlays() && !overlays()->startupPanelsMade())
        connect(overlays(), &OverlayCoordinator::startupPanelsReady, m_status.get(),
            [this] { m_status->showThoughtsItems(); });
}

void AppCoordinator::applyVisibility()
{
    m_status->applyVisibility();
    // The program's taskbar presence is its windows' entries: the settings, the welcome and the
    // Thoughts, never the floating panels.
    const bool inTaskbar = m_settings->showInDock();
    m_windows->setShownInTaskbar(inTaskbar);
    // The Thoughts window belongs to the overlay host, not to AppWindows, so the same setting has
    // to be given to both.
    if (m_services.overlayHost)
        m_services.overlayHost->setThoughtsShownInTaskbar(inTaskbar);
}

// --- windows ---

void AppCoordinator::openSettings()
{
    // Must come before the window opens: afterwards this program is in front itself, and the one
    // the user came from could no longer be found.
    rememberFrontmostApplication();
    m_windows->openSettings();
}

bool AppCoordinator::historyAvailable() const
{
    // The history lives in the Thoughts panel: without its window (no panels on this desktop)
    // neither the petal nor the menu items would open anything.
    return m_overlays && m_overlays->stackPanel();
}

void AppCoordinator::openWelcomeInTurn()
{
    Platform::TypedSettings& defaults = m_services.defaults;
    // The check is handed over as a function, so it reads the key when it is called and notices a
    // welcome finished in the meantime. It holds a reference to the settings, which must outlive
    // any such call.
    m_windows->openWelcomeInTurn(
        [&defaults] { return defaults.boolValue(QString::fromLatin1(kWelcomeSeenKey)).value_or(false); });
}

void AppCoordinator::welcomeDone()
{
    // The key is set before the window closes, so the check given to openWelcomeInTurn() and the
    // next start() both find the welcome seen.
    m_services.defaults.setValue(QString::fromLatin1(kWelcomeSeenKey), true);
    m_services.defaults.sync();
    m_windows->closeWelcome();
    // The user's first dictation starts right away.
    m_recordingCommands->toggleRecording();
}

} // namespace Quillvox
