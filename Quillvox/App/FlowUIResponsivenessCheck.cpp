/*
 * Opens the program's windows over throw-away thoughts and settings and compares the frames they
 * draw while live recording values change. run() returns a CheckRun whose start() builds the
 * fixture. settled() then waits for first frames, and series(), update() and seriesDone() make
 * three passes, with the Settings window shown, hidden and shown again, before realChanges() looks
 * for the redraws that must happen. Frame handlers, possibly on a render thread, raise shared
 * atomic counters, and the steps compare them with readings taken earlier. The first failure ends
 * the run, and finish() hands over the report.
 */
#include "Quillvox/App/FlowUIResponsivenessCheck.h"

#include "Family/Clay/SoundVolumeSetting.h"
#include "Platform/Clock.h"
#include "Platform/MainThread.h"
#include "Platform/Notifier.h"
#include "Platform/PanelWindows.h"
#include "Platform/ScreenSpace.h"
#include "Platform/TypedSettings.h"
#include "Quillvox/Models/AppModel.h"
#include "Quillvox/Models/Thought.h"
#include "Quillvox/Overlays/FlowOverlayPanel.h"
#include "Quillvox/Overlays/FlowResultModel.h"
#include "Quillvox/Overlays/FlowStudioRecorderModel.h"
#include "Quillvox/Overlays/QuickOverlayHost.h"
#include "Quillvox/Overlays/RecorderPresentation.h"
#include "Quillvox/Overlays/ThoughtsPanelController.h"
#include "Quillvox/Services/Settings/SettingsStore.h"
#include "Quillvox/Services/Speech/LocalSpeechModelStore.h"
#include "Quillvox/Services/System/LoginItemBackend.h"
#include "Quillvox/Services/System/LoginItemController.h"
#include "Quillvox/Services/System/PermissionCoordinator.h"
#include "Quillvox/Store/ThoughtStore.h"
#include "Quillvox/Views/OutboxMotion.h"
#include "Quillvox/Views/Settings/SettingsHost.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>
#include <QPointer>
#include <QQuickView>
#include <QThread>
#include <QTimer>
#include <QUuid>
#include <atomic>
#include <memory>

namespace Quillvox {

namespace {

const QString kSettingsTitle = QStringLiteral("Quillvox private regression fixture");
const QString kSentence = QStringLiteral("Synthetic long dictation for the responsiveness fixture. ");
// makeFixture() writes this many thoughts and expects the store to hold exactly as many once it
// has read them back.
constexpr int kThoughts = 30;
// Updates in one series; with a pause of 10 ms after each, a series takes about a second or more.
constexpr int kUpdates = 100;
// The limit applies to the sum of the planned pauses, not to a clock, so a busy event loop can
// stretch the real wait. It serves both the first frames and the showing again of the Settings
// window.
constexpr int kFirstFramesLimitMs = 10000;
// A window counts as rested once this long has passed since its last frame: with a last frame at
// 1250 ms it rests from 1550 ms on.
constexpr int kOpenedAfterMs = 300;

// A fresh identifier for each call keeps the folder and the settings suite of one run apart from
// those of another, even when two run at once.
QString upperUuid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

// The check announces nothing to the family.
class SilentNotifier final : public Platform::Notifier {
public:
    void postFamilyChanged() override { }
};

// The check's one straight run, a step per turn of the event loop.
class CheckRun : public QObject {
public:
    // Stores the arguments and starts the clock; the fixture is built later by start(), so the
    // total time includes the wait for that first turn.
    CheckRun(FlowUIResponsivenessCheck::Environment environment,
        std::function<void(const FlowUIResponsivenessCheck::Report&)> done)
        : m_env(std::move(environment))
        , m_done(std::move(done))
    {
        m_elapsed.start();
    }

    ~CheckRun() override
    {
        // The windows show the view models: they go first, then everything else in the reverse
        // of its making. The settings file goes last, since the settings store reads it to the
        // end, and is removed once more in case it was written back as it closed.
        m_settingsWindow.reset();
        m_thoughtsWindow.reset();
        m_receiptPanel.reset();
        m_recorderPanel.reset();
        m_thoughts.reset();
        m_motion.reset();
        m_settingsHost.reset();
        m_volume.reset();
        m_speech.reset();
        m_permissions.reset();
        m_host.reset();
        m_receipt.reset();
        m_recorder.reset();
        m_presentation.reset();
        m_model.reset();
        m_store.reset();
        m_settings.reset();
        m_suite.reset();
        removeSuite();
    }

    // A false from makeFixture() means that fail() has already delivered the report, so nothing
    // more is scheduled.
    void start()
    {
        if (!makeFixture())
            return;
        after(1000, [this] { settled(); });
    }

private:
    using Report = FlowUIResponsivenessCheck::Report;

    // Runs a step after a pause without blocking the event loop. This object is the timer's
    // context, so destroying the run drops its pending steps, and m_finished stops a step that was
    // still waiting when the report went out.
    void after(int ms, std::function<void()> step)
    {
        QTimer::singleShot(ms, this, [this, step = std::move(step)] {
            if (!m_finished)
                step();
        });
    }

    // Ends the run with the first reason given; later calls do nothing. It does not stop the step
    // that calls it, so the caller has to return right afterwards.
    void fail(const QString& why)
    {
        if (m_finished)
            return;
        removeSuite();
        m_report.failure = why;
        finish();
    }

    // Sets m_finished before the callback, so that a later fail() or a pending step cannot report
    // a second time. The verdict comes from the failure text, where empty means passed, which is
    // why fail() stores its reason first.
    void finish()
    {
        m_finished = true;
        m_report.totalMilliseconds = double(m_elapsed.nsecsElapsed()) / 1e6;
        m_report.passed = m_report.failure.isEmpty();
        m_done(m_report);
    }

    // Removes the fixture's settings file. Its settings object stays while anything made over it
    // lives (the windows may stay open after the report).
    void removeSuite()
    {
        // The name is still empty when the folder or thoughts.json failed before the suite was
        // made. Repeated calls do no harm, as QFile::remove merely returns false for a file that
        // is gone.
        if (m_suiteFile.isEmpty())
            return;
        QFile::remove(m_suiteFile);
        QFile::remove(m_suiteFile + QStringLiteral(".lock"));
    }

    // Builds from the bottom up: the files, the stores that read them, the models, then the
    // windows. The windows are shown last, with their frame counters already connected, so that no
    // first frame is missed. Each false return follows a call of fail().
    bool makeFixture()
    {
        const QString folder
            = QDir(m_env.temporaryFolder).filePath(QStringLiteral("Flow-UI-check-") + upperUuid());
        m_report.fixtureFolder = folder;
        if (!QDir().mkpath(folder)) {
            fail(QStringLiteral("the folder %1 could not be made").arg(folder));
            return false;
        }
        QJsonArray thoughts;
        const QDateTime now = QDateTime::currentDateTimeUtc();
        for (int i = 0; i < kThoughts; ++i) {
            Thought thought;
            thought.id = QUuid::createUuid();
            thought.createdAt = now;
            thought.updatedAt = now;
            // The sentence has 57 characters, so each transcript runs to 11400 plus its number,
            // which makes every one different.
            thought.transcript = kSentence.repeated(200) + QString::number(i);
            thought.duration = 140;
            thought.state = ThoughtState::ready;
            thought.localeIdentifier = QLocale().name();
            thoughts.append(thought.toJson());
            // The first thought is the one the receipt refers to and realChanges() edits later.
            if (i == 0)
                m_firstID = thought.id;
        }
        QFile file(QDir(folder).filePath(QStringLiteral("thoughts.json")));
        // flush() belongs to the test because write() may only fill QFile's buffer, so a full disk
        // can first show up here.
        if (!file.open(QIODevice::WriteOnly)
            || file.write(QJsonDocument(thoughts).toJson(QJsonDocument::Compact)) < 0 || !file.flush()) {
            fail(QStringLiteral("thoughts.json could not be written: %1").arg(file.errorString()));
            return false;
        }
        file.close();

        m_suite = std::make_unique<Platform::TypedSettings>(
            QStringLiteral("com.larkwen.quillvox.fixture.") + upperUuid(), m_env.settingsFolder);
        // Kept apart from the suite object, because the destructor deletes the file once more
        // after that object is gone.
        m_suiteFile = m_suite->fileName();
        // The fixture's login item takes 350 ms to answer, which would freeze the windows if it
        // were asked on the main thread; in that case the flag is set and seriesDone() fails the
        // run. The closure shares ownership of the flag and so needs nothing from the run itself.
        auto mainThreadCalls = m_mainThreadCalls;
        LoginItemBackend backend([mainThreadCalls](LoginItemBackend::Operation) {
            if (Platform::isMainThread())
                mainThreadCalls->store(true);
            QThread::msleep(350);
            return LoginItemBackend::Outcome::success(false);
        });
        auto* controller = new LoginItemController(std::move(backend));
        // All three defaults point to the fixture's own suite, so the store is handed none of the
        // user's settings.
        m_settings = std::make_unique<SettingsStore>(SettingsStore::Environment {
            .defaults = *m_suite,
            .standardDefaults = *m_suite,
            .familyDefaults = m_suite.get(),
            .notifier = m_notifier,
            .clock = m_env.clock,
            .loginItem = controller,
        });
        // The store needs the controller before it can become its parent. From here on the QObject
        // tree deletes the controller together with the store.
        controller->setParent(m_settings.get());
        controller->perform(LoginItemBackend::Operation::refresh());
        m_store = std::make_unique<ThoughtStore>(nullptr, folder, 0.0);
        // Catches a file the store could not read and thoughts it dropped; otherwise the Thoughts
        // panel would be tested over less data than passLines() claims.
        if (m_store->thoughts().size() != kThoughts) {
            fail(QStringLiteral("the store holds %1 thoughts, not %2")
                     .arg(m_store->thoughts().size())
                     .arg(kThoughts));
            return false;
        }

        m_model = std::make_unique<AppModel>(m_env.clock);
        m_presentation = std::make_unique<RecorderPresentation>();
        m_recorder = std::make_unique<FlowStudioRecorderModel>(*m_model, *m_settings, *m_presentation);
        m_receipt = std::make_unique<FlowResultModel>(*m_model);
        m_host = std::make_unique<QuickOverlayHost>(m_env.panels);
        m_receiptPanel = m_host->makePanel(OverlayPanelKind::receipt, m_receipt.get());
        m_recorderPanel = m_host->makePanel(OverlayPanelKind::pill, m_recorder.get());
        // The casts give null for a missing panel as well as for one of another type, so one test
        // covers both. The concrete type is needed for the frame signal and for setFrame().
        auto* receipt = dynamic_cast<FlowOverlayPanel*>(m_receiptPanel.get());
        auto* recorder = dynamic_cast<FlowOverlayPanel*>(m_recorderPanel.get());
        if (!receipt || !recorder) {
            fail(QStringLiteral("the panels could not be made"));
            return false;
        }
        count(*receipt, m_receiptFrames);
        count(*recorder, m_recorderFrames);
        // Both makers have already called fail() when they return false. The Settings window
        // borrows the engine of m_host, so the host has to exist by now.
        if (!makeSettingsWindow(folder) || !makeThoughtsPanel())
            return false;
        // A recording in progress and a receipt that stays until it is dismissed.
        m_model->setCaptureState(CaptureState::recording(QDateTime::currentDateTimeUtc()));
        m_presentation->setExpanded(true);
        m_model->showReceipt(QStringLiteral("Saved — couldn’t paste"), true, m_firstID, false);
        receipt->setFrame(QRectF(620, 60, 440, 100));
        recorder->setFrame(QRectF(620, 180, 257, 180));
        m_settingsWindow->show();
        receipt->orderFront();
        recorder->orderFront();
        m_thoughtsWindow->orderFront();
        return true;
    }

    // The real Thoughts panel, as the overlays make it, listing the fixture's recent thoughts.
    bool makeThoughtsPanel()
    {
        m_motion = std::make_unique<OutboxMotion>();
        m_motion->setShaded(false);
        m_presentation->setThoughtsVisible(true);
        m_thoughts = std::make_unique<ThoughtsPanelController>(
            ThoughtsPanelController::Sources { *m_model, *m_store, *m_presentation, *m_motion, nullptr });
        m_thoughts->onExpand
            = [this] { m_presentation->setLibraryExpanded(!m_presentation->libraryExpanded()); };
        m_thoughtsWindow = m_host->makePanel(OverlayPanelKind::thoughts, m_thoughts.get());
        auto* panel = dynamic_cast<FlowOverlayPanel*>(m_thoughtsWindow.get());
        if (!panel) {
            fail(QStringLiteral("the Thoughts panel could not be made"));
            return false;
        }
        m_thoughts->setPanel(panel);
        // The wide argument changes only the panel's size; the steps and limits stay the same.
        const bool wide = QCoreApplication::arguments().contains(
            QString::fromLatin1(FlowUIResponsivenessCheck::kWideArgument));
        panel->setFrame(wide ? QRectF(620, 180, 660, 450) : QRectF(620, 180, 360, 560));
        count(*panel, m_thoughtsFrames);
        // The panel swings open over a few hundred milliseconds from its first frame.
        connect(
            panel, &QQuickWindow::frameSwapped, panel,
            [elapsed = m_elapsed, last = m_thoughtsLastFrame] { last->store(elapsed.elapsed()); },
            Qt::DirectConnection);
        return true;
    }

    // The real Settings window, as the program makes it, over the fixture's stores: a plain
    // titled window that takes no focus, so that the check never steals it from the user.
    bool makeSettingsWindow(const QString& folder)
    {
        m_permissions = std::make_unique<PermissionCoordinator>(m_env.permissions);
        m_speech = std::make_unique<LocalSpeechModelStore>(m_env.speech, m_env.audioFiles,
            LocalSpeechSource::fromSettings(*m_suite), QDir(folder).filePath(QStringLiteral("SpeechModels")));
        m_volume = std::make_unique<Family::SoundVolumeSetting>(*m_suite);
        m_settingsHost = std::make_unique<SettingsHost>(
            SettingsHost::Parts { *m_model, *m_settings, *m_permissions, *m_speech, *m_volume });
        // The panels' engine: it knows the program's modules and the panels' port.
        m_settingsWindow = std::make_unique<QQuickView>(&m_host->engine(), nullptr);
        m_settingsWindow->setTitle(kSettingsTitle);
        m_settingsWindow->setFlag(Qt::WindowDoesNotAcceptFocus);
        m_settingsWindow->setColor(QColor(233, 228, 221));
        m_settingsWindow->setResizeMode(QQuickView::SizeRootObjectToView);
        // Initial properties have to be set before setSource(), which creates the root object with
        // them.
        m_settingsWindow->setInitialProperties(
            { { QStringLiteral("host"), QVariant::fromValue(m_settingsHost.get()) } });
        m_settingsWindow->setSource(
            QUrl(QStringLiteral("qrc:/qt/qml/Quillvox/Settings/SettingsHostView.qml")));
        // A qrc source loads synchronously, so the status can be judged here without waiting.
        if (m_settingsWindow->status() != QQuickView::Ready) {
            QStringList errors;
            for (const QQmlError& error : m_settingsWindow->errors())
                errors.append(error.toString());
            fail(QStringLiteral("the Settings window could not be made: %1")
                     .arg(errors.join(QStringLiteral("; "))));
            return false;
        }
        m_settingsWindow->setGeometry(Platform::ScreenSpace::flipped(
            QRectF(120, 120, 480, 720), Platform::ScreenSpace::firstScreenHeight())
                                          .toRect());
        count(*m_settingsWindow, m_settingsFrames);
        connect(
            m_settingsWindow.get(), &QQuickWindow::frameSwapped, m_settingsWindow.get(),
            [elapsed = m_elapsed, last = m_settingsLastFrame] { last->store(elapsed.elapsed()); },
            Qt::DirectConnection);
        return true;
    }

    // Adds one for every frame the window swaps. The direct connection runs the handler on the
    // emitting thread, so the count does not lag behind a busy event loop. The handler owns a
    // share of the counter and touches nothing else of the run, so the atomic is all the locking
    // it needs.
    void count(QQuickWindow& window, const std::shared_ptr<std::atomic<int>>& frames)
    {
        // The render loop may swap on its own thread.
        connect(
            &window, &QQuickWindow::frameSwapped, &window, [frames] { frames->fetch_add(1); },
            Qt::DirectConnection);
    }

    // A second is enough on an idle machine; a busy one (or a build with sanitizers) may take
    // longer to show the windows, which says nothing of their redraws: the check waits on for
    // the first frames, within a limit, rather than report a failure that is not one.
    void settled(int waitedMs = 1000)
    {
        // A panel without a frame has a last-frame time of 0 and would look rested after 300 ms,
        // so the list of silent windows is tested as well as the opening.
        QStringList silent;
        if (m_settingsFrames->load() < 1)
            silent.append(QStringLiteral("the Settings window"));
        if (m_thoughtsFrames->load() < 1)
            silent.append(QStringLiteral("the Thoughts panel"));
        if (m_receiptFrames->load() < 1)
            silent.append(QStringLiteral("the receipt"));
        if (m_recorderFrames->load() < 1)
            silent.append(QStringLiteral("the recorder"));
        // The Thoughts panel has finished opening once it has rested for a while.
        const bool opening = m_elapsed.elapsed() - m_thoughtsLastFrame->load() < kOpenedAfterMs;
        // The extra 150 ms let late frames land before series() takes its readings.
        if (silent.isEmpty() && !opening)
            return after(150, [this] { series(0); });
        if (waitedMs >= kFirstFramesLimitMs && !silent.isEmpty())
            return fail(QStringLiteral("%1 had not drawn after %2 seconds")
                            .arg(silent.join(QStringLiteral(", ")))
                            .arg(kFirstFramesLimitMs / 1000));
        if (waitedMs >= kFirstFramesLimitMs)
            return fail(QStringLiteral("the Thoughts panel was still drawing after %1 seconds")
                            .arg(kFirstFramesLimitMs / 1000));
        after(100, [this, waitedMs] { settled(waitedMs + 100); });
    }

    // Takes the readings that seriesDone() subtracts. The counters run on and are not reset, so
    // this does not race with a render thread adding to them: 42 frames now and 42 at the end make
    // 0 redraws.
    void series(int index)
    {
        m_seriesStart.start();
        m_baseSettings = m_settingsFrames->load();
        m_baseThoughts = m_thoughtsFrames->load();
        m_baseReceipt = m_receiptFrames->load();
        m_baseRecorder = m_recorderFrames->load();
        update(index, 0);
    }

    // Makes one live update per turn: k runs from 0 to 99, and 100 closes the series. The level
    // cycles through 0.0 to 0.9, while elapsed time and words keep growing from series to series,
    // so no update leaves the model as it was; three series add about 30 seconds and 300 phrases.
    void update(int index, int k)
    {
        if (k == kUpdates)
            return seriesDone(index);
        m_model->setAudioLevel(double(k % 10) / 10);
        m_model->setElapsed(m_model->elapsed() + 0.1);
        m_model->setLiveTranscript(m_model->liveTranscript() + QStringLiteral(" synthetic word"));
        after(10, [this, index, k] { update(index, k + 1); });
    }

    void seriesDone(int index)
    {
        FlowUIResponsivenessCheck::Series figures;
        figures.milliseconds = double(m_seriesStart.nsecsElapsed()) / 1e6;
        figures.settingsFrames = m_settingsFrames->load() - m_baseSettings;
        figures.thoughtsFrames = m_thoughtsFrames->load() - m_baseThoughts;
        figures.receiptFrames = m_receiptFrames->load() - m_baseReceipt;
        figures.recorderFrames = m_recorderFrames->load() - m_baseRecorder;
        // The figures are stored before they are judged, so a failing series still appears in the
        // report.
        m_report.series.append(figures);
        // The hidden window of series 1 is held to the same zero as the visible one.
        if (figures.settingsFrames != 0)
            return fail(QStringLiteral("the Settings window redrew %1 times during live updates (series %2)")
                            .arg(figures.settingsFrames)
                            .arg(index));
        if (figures.thoughtsFrames != 0)
            return fail(QStringLiteral("the Thoughts panel redrew %1 times during live updates (series %2)")
                            .arg(figures.thoughtsFrames)
                            .arg(index));
        if (figures.receiptFrames != 0)
            return fail(QStringLiteral("the receipt redrew %1 times during live updates (series %2)")
                            .arg(figures.receiptFrames)
                            .arg(index));
        // The recorder can fall behind in two ways: its words differ from the model's, or they
        // match but no frame was drawn. Without this test a recorder that ignored every update
        // would pass.
        if (m_recorder->words() != m_model->liveTranscript() || figures.recorderFrames == 0)
            return fail(QStringLiteral("the recorder did not follow the live words (series %1)").arg(index));
        if (m_mainThreadCalls->load())
            return fail(QStringLiteral("the login item was asked on the main thread"));
        // Series 0 runs with the Settings window shown, series 1 with it hidden and series 2 with
        // it shown again; only then do the real changes follow.
        if (index == 2)
            return realChanges();
        if (index == 0) {
            m_settingsWindow->hide();
            return after(150, [this, index] { series(index + 1); });
        }
        // Read before show(), so that a frame drawn straight afterwards already counts as the new
        // one.
        const int framesBeforeShowing = m_settingsFrames->load();
        m_settingsWindow->show();
        reshown(index + 1, framesBeforeShowing, 0);
    }

    // The Settings window shown again draws its first frame when the X server exposes it, which a
    // busy machine may do later than any fixed pause: the next series starts once that frame is
    // drawn and the window has rested, so that it counts only redraws the live updates cause.
    void reshown(int next, int framesBeforeShowing, int waitedMs)
    {
        // The last-frame time still dates from before the window was hidden and would look rested
        // at once; the higher count proves that a new frame has come.
        const bool drawn = m_settingsFrames->load() > framesBeforeShowing;
        if (drawn && m_elapsed.elapsed() - m_settingsLastFrame->load() >= kOpenedAfterMs)
            return series(next);
        if (waitedMs >= kFirstFramesLimitMs)
            return fail(QStringLiteral("the Settings window shown again had not %1 after %2 seconds")
                            .arg(drawn ? QStringLiteral("rested") : QStringLiteral("drawn"))
                            .arg(kFirstFramesLimitMs / 1000));
        after(50, [this, next, framesBeforeShowing, waitedMs] {
            reshown(next, framesBeforeShowing, waitedMs + 50);
        });
    }

    // Makes three changes in turn, each with its own reading and 200 ms to draw at least one
    // frame. Without them, windows that had stopped drawing altogether would pass the series.
    void realChanges()
    {
        const int thoughtsBefore = m_thoughtsFrames->load();
        // The returned optional holds a value only when the store failed to make the change.
        if (const auto failure
            = m_store->finishTranscription(m_firstID, QStringLiteral("Changed fixture transcript")))
            return fail(failure->description);
        after(200, [this, thoughtsBefore] {
            m_report.thoughtsFramesAfterChange = m_thoughtsFrames->load() - thoughtsBefore;
            if (m_report.thoughtsFramesAfterChange < 1)
                return fail(QStringLiteral("the Thoughts panel did not redraw for a real change"));
            const int before = m_receiptFrames->load();
            m_model->showReceipt(QStringLiteral("Changed fixture receipt"), true, m_firstID, false);
            after(200, [this, before] {
                m_report.receiptFramesAfterChange = m_receiptFrames->load() - before;
                if (m_report.receiptFramesAfterChange < 1)
                    return fail(QStringLiteral("the receipt did not redraw for a real change"));
                const int settingsBefore = m_settingsFrames->load();
                // The Settings window must be visible for this step, as series 2 leaves it; a
                // hidden one would draw no frame for the change.
                m_model->setFamilyScreenshotAvailable(true);
                after(200, [this, settingsBefore] {
                    m_report.settingsFramesAfterChange = m_settingsFrames->load() - settingsBefore;
                    if (m_report.settingsFramesAfterChange < 1)
                        return fail(QStringLiteral("the Settings window did not redraw for a real change"));
                    // As in fail(), the settings file goes before the report is delivered. The run
                    // leaves the fixture folder in place, and its path is in the report.
                    removeSuite();
                    finish();
                });
            });
        });
    }

    FlowUIResponsivenessCheck::Environment m_env;
    std::function<void(const Report&)> m_done;
    Report m_report;
    bool m_finished = false;
    // Started once, in the constructor. The frame handlers hold copies, and a copy keeps the same
    // starting point, so their times compare directly with elapsed() here; restarting this timer
    // would break that.
    QElapsedTimer m_elapsed;
    QElapsedTimer m_seriesStart;
    QUuid m_firstID;
    // As a plain member it is destroyed after the destructor's body, and so outlives the settings
    // store that was made with it.
    SilentNotifier m_notifier;
    std::shared_ptr<std::atomic<bool>> m_mainThreadCalls = std::make_shared<std::atomic<bool>>(false);
    // The counters are shared with the frame handlers, which may run on another thread; hence the
    // atomics and the shared ownership.
    std::shared_ptr<std::atomic<int>> m_settingsFrames = std::make_shared<std::atomic<int>>(0);
    std::shared_ptr<std::atomic<int>> m_receiptFrames = std::make_shared<std::atomic<int>>(0);
    std::shared_ptr<std::atomic<int>> m_recorderFrames = std::make_shared<std::atomic<int>>(0);
    std::shared_ptr<std::atomic<int>> m_thoughtsFrames = std::make_shared<std::atomic<int>>(0);
    // Milliseconds on m_elapsed at the latest frame, 0 until there is one.
    std::shared_ptr<std::atomic<qint64>> m_thoughtsLastFrame = std::make_shared<std::atomic<qint64>>(0);
    std::shared_ptr<std::atomic<qint64>> m_settingsLastFrame = std::make_shared<std::atomic<qint64>>(0);
    int m_baseSettings = 0;
    int m_baseThoughts = 0;
    int m_baseReceipt = 0;
    int m_baseRecorder = 0;
    // The objects from here on are released one by one in the destructor. A new one needs its own
    // reset there, ahead of the objects it was built over.
    std::unique_ptr<Platform::TypedSettings> m_suite;
    QString m_suiteFile;
    std::unique_ptr<SettingsStore> m_settings;
    std::unique_ptr<ThoughtStore> m_store;
    std::unique_ptr<AppModel> m_model;
    std::unique_ptr<RecorderPresentation> m_presentation;
    std::unique_ptr<FlowStudioRecorderModel> m_recorder;
    std::unique_ptr<FlowResultModel> m_receipt;
    std::unique_ptr<QuickOverlayHost> m_host;
    std::unique_ptr<OverlayPanel> m_receiptPanel;
    std::unique_ptr<OverlayPanel> m_recorderPanel;
    std::unique_ptr<PermissionCoordinator> m_permissions;
    std::unique_ptr<LocalSpeechModelStore> m_speech;
    std::unique_ptr<Family::SoundVolumeSetting> m_volume;
    std::unique_ptr<SettingsHost> m_settingsHost;
    std::unique_ptr<QQuickView> m_settingsWindow;
    std::unique_ptr<OutboxMotion> m_motion;
    std::unique_ptr<ThoughtsPanelController> m_thoughts;
    std::unique_ptr<OverlayPanel> m_thoughtsWindow;
};

} // namespace

bool FlowUIResponsivenessCheck::enabled()
{
    // The arguments come from the application object, so that object has to exist before the first
    // call; the answer is then kept for the rest of the process.
    static const bool on = QCoreApplication::arguments().contains(QString::fromLatin1(kArgument));
    return on;
}

std::unique_ptr<QObject> FlowUIResponsivenessCheck::run(
    Environment environment, std::function<void(const Report&)> done)
{
    // The run is also the timer's context: dropping the returned object before the first turn
    // cancels the start, and the raw pointer in the closure is then not used.
    auto run = std::make_unique<CheckRun>(std::move(environment), std::move(done));
    // The first step waits for the event loop, so that the report never comes before this returns.
    QTimer::singleShot(0, run.get(), [run = run.get()] { run->start(); });
    return run;
}

QStringList FlowUIResponsivenessCheck::passLines(const Report& report)
{
    // The factor 3 stands for series 0, 1 and 2 in seriesDone(): 100 updates each make 300. The
    // text states success, so it fits only a report whose passed is true.
    return {
        QStringLiteral(
            "PASS: native Settings and Recent thoughts; %1 long transcripts; %2 live text/audio/timer "
            "updates; open/hidden/reopened Settings; no irrelevant redraws; real changes still update")
            .arg(kThoughts)
            .arg(kUpdates * 3),
        QStringLiteral("Fixture data only: ") + report.fixtureFolder,
    };
}

QString FlowUIResponsivenessCheck::failLine(const Report& report)
{
    return QStringLiteral("FAIL: native fixture: ") + report.failure;
}

} // namespace Quillvox
