/*
 * Runs a real AppController over fake ports and gives tests the means to drive it. The constructor
 * sets the desktop scene, a test may then change fakes and settings, and launch() builds and
 * starts the controller with them. After that, time passes only through the manual clock, while
 * capture and clip reading use real workers. The settling helpers therefore mix queued calls,
 * clock steps and real waiting.
 */
#include "ControllerFixture.h"

#include "Platform/SerialQueue.h"
#include "StashwellApp/ChooserRoot.h"

using namespace std::chrono_literals;

ControllerFixture::ControllerFixture()
{
    workspace.running = { kEditor };
    workspace.frontmost = kEditor;
    workspace.identifiers[kEditor] = QStringLiteral("org.example.Editor");
    field = accessibility.makeElement(kEditor);
    field->value = QString();
    field->range = Platform::TextRange { 0, 0 };
    window = accessibility.makeElement(kEditor, QStringLiteral("AXWindow"));
    accessibility.focusByPid[kEditor] = field;
    accessibility.windowByPid[kEditor] = window;
    // Ctrl+V lands in the focused field as a real editor would take it.
    keys.onPaste = [this] { accessibility.setSelectedText(field, pasteboardText()); };
    input.pointer = QPointF(700, 450);
}

// The controller goes first, while the fakes that launch() handed to it by pointer are still
// alive.
ControllerFixture::~ControllerFixture()
{
    controller.reset();
}

void ControllerFixture::launch(Stashwell::AppOptions options)
{
    options.statusItem = withStatusItem;
    // Gives the history a private folder, unless the run is a demo or the test chose a root
    // itself.
    if (!options.demo && !options.dataRoot)
        options.dataRoot = dir.file(QStringLiteral("Stashwell"));
    Stashwell::AppServices services
        = ControllerFakes::services([this](ChooserRoot&) -> std::unique_ptr<ChooserPanel> {
              if (!unclaimedPanel)
                  unclaimedPanel = std::make_unique<FakeChooserPanel>();
              // The controller takes ownership, and the plain pointer lets the test keep watching
              // the panel. The move leaves unclaimedPanel empty, so another request makes a new
              // one and `panel` follows it.
              panel = unclaimedPanel.get();
              return std::move(unclaimedPanel);
          });
    // Read at each call, so a test can change `screens` and then run screensChanged.
    services.screens = [this] { return screens; };
    services.watchScreens
        = [this](QObject*, const std::function<void()>& changed) { screensChanged = changed; };
    services.activation = &activation;
    services.presses = &presses;
    services.makeReactionsPanel = [this](ReactionRoot&) -> std::unique_ptr<ReactionsPanel> {
        if (!unclaimedReactions)
            unclaimedReactions = std::make_unique<FakeReactionsPanel>();
        reactionsPanel = unclaimedReactions.get();
        return std::move(unclaimedReactions);
    };
    services.reactionProvider = &gifProvider;
    services.makeWindow = [this](const Stashwell::WindowRequest& request) {
        windowRequests.append(request);
        return std::make_unique<QWindow>();
    };
    services.alert = [this](const Stashwell::AlertRequest& request, std::function<void(int)> answer) {
        alerts.append({ request, std::move(answer) });
    };
    services.familyDefaults = &familyDefaults;
    services.notifier = &notifier;
    // Comes last, so a suite can also replace a port set above.
    if (moreServices)
        moreServices(services);
    controller = std::make_unique<Stashwell::AppController>(services, options);
    controller->start();
    // The history opens on a thread of its own; the tests start from an open one.
    if (awaitHistory) {
        EXPECT_TRUE(TestSupport::waitUntil(
            [&] { return !controller->model().isOpening(); }, std::chrono::seconds(30)));
    }
    TestSupport::drainEvents();
}

void ControllerFixture::copy(const QString& text)
{
    pasteboard.setItems(
        { Platform::PasteboardItem { { { QStringLiteral("public.utf8-plain-text"), text.toUtf8() } } } });
}

ClipRecord ControllerFixture::stored(const ClipSnapshot& snapshot)
{
    // Each record gets a later time than the one before, whatever time the snapshot carried.
    clock.advanceSeconds(1);
    ClipSnapshot stamped = snapshot;
    stamped.capturedAt = clock.wallNow();
    auto record = store().capture(stamped, clock.wallNow());
    EXPECT_TRUE(record.has_value());
    return *record;
}

void ControllerFixture::settleCapture()
{
    // The first drain lets the copy's announcement start a capture; the one after the wait
    // delivers what the finished job posted.
    TestSupport::drainEvents();
    EXPECT_TRUE(TestSupport::waitUntil([&] { return !controller->capture().isBusy(); }));
    TestSupport::drainEvents();
}

// Gives up after 400 steps of 25 ms, which is 10 s on the manual clock.
bool ControllerFixture::settle(const std::function<bool()>& done)
{
    for (int step = 0; step < 400; ++step) {
        TestSupport::drainEvents();
        if (done())
            return true;
        // A chosen clip is read on a worker; its answer joins the main loop once it is read.
        if (controller && controller->pasteFlow().readingChoice()) {
            // This wait is in real time, since moving the manual clock would not hurry the worker.
            EXPECT_TRUE(TestSupport::waitUntil([&] { return !controller->pasteFlow().readingChoice(); }));
            TestSupport::drainEvents();
            if (done())
                return true;
        }
        clock.advance(25ms);
    }
    // The last clock step may have fulfilled the condition, so it is asked once more.
    return done();
}

QStringList ControllerFixture::historyTexts()
{
    QStringList texts;
    for (const ClipRecord& record : store().records())
        texts.append(record.preview);
    return texts;
}

// Returns the first plain text found among the items, or an empty string if there is none. The
// fake Ctrl+V inserts this text.
QString ControllerFixture::pasteboardText()
{
    for (const Platform::PasteboardItem& item : pasteboard.items()) {
        for (const auto& [type, data] : item.representations) {
            if (type == QLatin1String("public.utf8-plain-text"))
                return QString::fromUtf8(data);
        }
    }
    return QString();
}
