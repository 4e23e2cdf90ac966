// The program's ordinary windows as the program makes them, over a real model and their real
// roots: what each shows in each state, that clicks and keys reach the roots, and a screenshot
// of every state for reviewers.
#include "Platform/Fake/FakeNotifier.h"
#include "StashwellApp/DetailRoot.h"
#include "StashwellApp/ReactionsShortcutRoot.h"
#include "StashwellApp/SettingsRoot.h"
#include "StashwellApp/ShortcutRecorder.h"
#include "StashwellApp/WelcomeRoot.h"
#include "StashwellApp/WheelSettings.h"
#include "StashwellUI/QuickWindows.h"
#include "tests/StashwellApp/ClipModelFixture.h"

#include <QAbstractTextDocumentLayout>
#include <QDir>
#include <QQuickItem>
#include <QQuickTextDocument>
#include <QQuickView>
#include <QSGRendererInterface>
#include <QTest>
#include <QTextDocument>
#include <QWheelEvent>
#include <gtest/gtest.h>

namespace {

// Drives the windows from outside: a test builds a root object, show() makes a window from a
// view's name over that root, and the test reads the view's parts by property name, sends mouse,
// key and wheel events and checks the root's callbacks or the model. The fixture holds one window
// at a time, while the roots are locals of the test bodies. A test that loops over states
// therefore resets the window at the end of each round, so that the view goes before the root it
// shows. Callbacks write into local counters and lists, which makes one click counted twice as
// visible as one not counted.
class WindowViewsTest : public ::testing::Test, public ClipModelWorld {
protected:
    void SetUp() override
    {
        // The display check stands first, before anything here touches the graphics setup or makes
        // a window.
        TOVREN_REQUIRE(TestSupport::missingDisplay());
        // A static local is initialised once per process, so the graphics API is chosen by the
        // first test and not again. Qt needs the choice before the first Quick window starts
        // rendering. The value itself is of no use; only the call matters.
        static const bool software = [] {
            QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
            return true;
        }();
        Q_UNUSED(software);
    }
    // Runs after a fatal assertion too, so a test that returned early still closes its window
    // here.
    void TearDown() override { window.reset(); }

    // Shows `view` over `root` at the request's size and waits until it is on screen.
    QQuickItem* show(const QString& view, QObject* root, QSize size, bool resizable = false)
    {
        // The new window replaces the one held before. Since show() returns a value it cannot use
        // ASSERT macros; it records the errors, returns null, and the caller's ASSERT_TRUE(view)
        // ends the test.
        window = windows.make({ view, QStringLiteral("Test"), size, root, resizable, QColor(Qt::white) });
        EXPECT_TRUE(window) << windows.errors().toStdString();
        if (!window)
            return nullptr;
        window->setPosition(40, 40);
        window->show();
        window->requestActivate();
        // Clicks are aimed from the items' positions, so the window has to be exposed and its
        // pending events handled before a caller measures anything.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        TestSupport::drainEvents();
        // The cast is unchecked and relies on the windows made here being QQuickViews. The view
        // owns the root item, so the returned pointer is dead after window.reset().
        return static_cast<QQuickView*>(window.get())->rootObject();
    }
    QQuickItem* part(QQuickItem* view, const char* name)
    {
        // The view offers its parts as properties that hold items. A name it does not have gives
        // an invalid variant and so a null pointer.
        return qvariant_cast<QQuickItem*>(view->property(name));
    }
    // isVisible() is the effective visibility, so an item in a hidden parent counts as hidden. A
    // null item counts as hidden as well.
    bool shown(QQuickItem* item) { return item && item->isVisible(); }
    void click(QQuickItem* item)
    {
        // On null this leaves click() only; the calling test goes on and its later checks fail
        // too.
        ASSERT_TRUE(item);
        // Scene coordinates are the window's own here: a 100 × 30 button at (20, 50) is clicked at
        // (70, 65). The event goes to the point, not to the item, so the item must be inside the
        // window and uncovered.
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(window.get(), Qt::LeftButton, {}, centre.toPoint());
        TestSupport::drainEvents();
    }
    void screenshot(const QString& name)
    {
        TestSupport::drainEvents();
        const QString folder = QStringLiteral(TOVREN_TEST_OUTPUT);
        QDir().mkpath(folder);
        // A second picture under the same name replaces the first, so each state needs a name of
        // its own.
        static_cast<QQuickWindow*>(window.get())
            ->grabWindow()
            .save(folder + QLatin1Char('/') + name + ".png");
    }

    // Declared before the window, so it outlives it: members are destroyed in reverse order.
    StashwellUI::QuickWindows windows;
    std::unique_ptr<QWindow> window;
};

TEST_F(WindowViewsTest, SettingsShowTheModelAndSendEveryChangeThroughTheRoot)
{
    for (const bool ready : { false, true }) {
        SCOPED_TRACE(ready);
        model->setAccessReady(ready);
        model->setShortcutLabel(ready ? QStringLiteral("Super+Shift+V") : QString());
        // Reactions on; the GIF connection only where the program offers reactions.
        model->setReactionsEnabled(true);
        // The same flag says whether access is ready and whether reactions are offered, so the two
        // rounds cover neither and both, not the mixed states.
        SettingsRoot root(
            *model, SettingsRoot::versionText(QStringLiteral("1.0"), QStringLiteral("7")), ready);
        int access = 0, shortcut = 0, wheel = 0, clear = 0, gifConnection = 0;
        root.onSetUpReactions = [&] { ++gifConnection; };
        QList<int> retention;
        root.onAccess = [&] { ++access; };
        root.onShortcut = [&] { ++shortcut; };
        root.onWheelSettings = [&] { ++wheel; };
        root.onClearHistory = [&] { ++clear; };
        root.onRetention = [&](int days) { retention.append(days); };
        QQuickItem* view = show(QStringLiteral("ClipSettingsView"), &root, QSize(480, 720), true);
        ASSERT_TRUE(view);
        EXPECT_EQ(part(view, "accessLabel")->property("text").toString(),
            ready ? QStringLiteral("Ready") : QStringLiteral("Needs access"));
        EXPECT_EQ(shown(part(view, "accessButton")), !ready);
        EXPECT_EQ(part(view, "shortcutButton")->property("text").toString(),
            ready ? QStringLiteral("Super+Shift+V") : QStringLiteral("Record shortcut"));
        EXPECT_EQ(shown(part(view, "reactionSetupRow")), ready);
        screenshot(ready ? QStringLiteral("settings-ready") : QStringLiteral("settings-needs-access"));
        if (ready)
            click(part(view, "gifConnectionButton"));
        // In the first round the row is hidden and nothing is clicked, so the count has to stay 0.
        EXPECT_EQ(gifConnection, ready ? 1 : 0);

        if (!ready)
            click(part(view, "accessButton"));
        click(part(view, "shortcutButton"));
        click(part(view, "wheelButton"));
        EXPECT_EQ(access, ready ? 0 : 1);
        EXPECT_EQ(shortcut, 1);
        EXPECT_EQ(wheel, 1);

        // The 1 day segment: the first of the picker's three.
        QQuickItem* keep = part(view, "keepHistory");
        // 18 points in from the left edge falls in the first segment whatever the picker's full
        // width is.
        const QPointF first = keep->mapToScene(QPointF(18, keep->height() / 2));
        QTest::mouseClick(window.get(), Qt::LeftButton, {}, first.toPoint());
        TestSupport::drainEvents();
        // One click must do both: change the model and call back once with the same number of
        // days.
        EXPECT_EQ(model->retentionDays(), 1);
        EXPECT_EQ(retention, QList<int>({ 1 }));
        // Back to another value, so that the click on 1 day in the second round is a change again.
        model->setRetentionDays(7);

        // The footer's button lies below the cards, out of the 720-point window; the mouse wheel
        // over the column scrolls to it.
        QQuickItem* clearButton = part(view, "clearButton");
        // Measured afresh at each call, because scrolling moves the button. The whole button must
        // be inside: one from 700 to 730 in a window 720 high does not count.
        const auto onScreen = [&] {
            const QRectF button
                = clearButton->mapRectToScene(QRectF(0, 0, clearButton->width(), clearButton->height()));
            return QRectF(0, 0, window->width(), window->height()).contains(button);
        };
        QQuickItem* scroller = part(view, "scroller");
        const QPointF over = scroller->mapToScene(QPointF(scroller->width() / 2, scroller->height() / 2));
        // The limit of 20 steps makes a column that does not scroll fail after about three seconds
        // of waiting instead of looping for ever.
        for (int step = 0; step < 20 && !onScreen(); ++step) {
            // An angle delta of 120 is one notch of an ordinary wheel; the minus sign scrolls
            // down. Inside the loop this event hides the counter of the same name.
            QWheelEvent wheel(over, window->mapToGlobal(over.toPoint()), QPoint(), QPoint(0, -120),
                Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            // sendEvent delivers before it returns, which is why an event on the stack will do.
            QCoreApplication::sendEvent(window.get(), &wheel);
            // The column glides to where the wheel sends it.
            QTest::qWait(150);
            TestSupport::drainEvents();
        }
        // Fatal, because the click below would otherwise land outside the window and say nothing
        // about the button.
        ASSERT_TRUE(onScreen()) << "the wheel scrolls the column down to Clear history: "
                                << scroller->property("contentY").toDouble() << " of "
                                << scroller->property("contentHeight").toDouble() << " in "
                                << scroller->height();
        screenshot(ready ? QStringLiteral("settings-ready-scrolled")
                         : QStringLiteral("settings-needs-access-scrolled"));
        click(clearButton);
        EXPECT_EQ(clear, 1);
        // The root dies at the end of this round, so the window that shows it has to go first.
        window.reset();
    }
}

TEST_F(WindowViewsTest, TheSettingsSayWhereKeptClipsAreAndThatAChangeWasNotSaved)
{
    SettingsRoot root(*model, SettingsRoot::versionText(QStringLiteral("1.0"), QStringLiteral("7")), true);
    QQuickItem* view = show(QStringLiteral("ClipSettingsView"), &root, QSize(480, 720), true);
    ASSERT_TRUE(view);
    QQuickItem* status = part(view, "settingsStatus");
    ASSERT_TRUE(status);
    EXPECT_FALSE(shown(status)) << "nothing to say, no line";

    const QString kept = QStringLiteral("Stashwell found stored clips without a history and kept them in "
                                        "/home/someone/.local/share/Stashwell/recovered-2026-12-14-020000.");
    // The line stands under the scrolled choices and shortens them; they are then scrolled to
    // their end.
    QQuickItem* scroller = part(view, "scroller");
    ASSERT_TRUE(scroller);
    // Taken while the status line is still hidden, as the measure for the shrinking below.
    const double fullHeight = scroller->height();
    model->setSettingsStatus(kept);
    // The new layout need not be done when the setter returns, so the height is waited for. The
    // scroll position below depends on the shortened height.
    EXPECT_TRUE(TestSupport::waitUntil([&] { return scroller->height() < fullHeight; }));
    // The last scroll position is the content's height less the visible height: 900 of content in
    // 600 gives 300. Content that fits would give a negative number, which max turns into 0.
    scroller->setProperty(
        "contentY", std::max(0.0, scroller->property("contentHeight").toDouble() - scroller->height()));
    TestSupport::drainEvents();
    EXPECT_TRUE(shown(status));
    EXPECT_EQ(status->property("text").toString(), kept);
    // The long path has to wrap, but into no more than three lines, as each line takes height from
    // the choices above.
    EXPECT_LE(status->property("lineCount").toInt(), 3);
    screenshot(QStringLiteral("settings-kept-clips"));
}

TEST_F(WindowViewsTest, WelcomeOffersAccessOnlyWhileItIsMissing)
{
    for (const bool ready : { false, true }) {
        SCOPED_TRACE(ready);
        WelcomeRoot root(ready);
        int enable = 0, finish = 0;
        root.onEnablePaste = [&] { ++enable; };
        root.onContinue = [&] { ++finish; };
        QQuickItem* view = show(QStringLiteral("ClipWelcomeView"), &root, QSize(420, 340));
        ASSERT_TRUE(view);
        // The button and the other button's text depend on the same flag and have to change
        // together.
        EXPECT_EQ(shown(part(view, "enableButton")), !ready);
        EXPECT_EQ(part(view, "continueButton")->property("text").toString(),
            ready ? QStringLiteral("Open Stashwell") : QStringLiteral("Continue"));
        // All of it fits the 420 × 340 window, which does not grow.
        EXPECT_LE(view->implicitHeight(), 340);
        EXPECT_EQ(window->size(), QSize(420, 340));
        screenshot(ready ? QStringLiteral("welcome-ready") : QStringLiteral("welcome-needs-access"));
        if (!ready)
            click(part(view, "enableButton"));
        // Clicked in both rounds: going on does not depend on access having been given.
        click(part(view, "continueButton"));
        EXPECT_EQ(enable, ready ? 0 : 1);
        EXPECT_EQ(finish, 1);
        window.reset();
    }
}

TEST_F(WindowViewsTest, TheShortcutWindowHandsItsKeysToTheRecorder)
{
    // One object plays two parts: it is the root the view shows and the event filter that receives
    // the window's keys.
    ShortcutRecorder recorder;
    QList<QString> labels;
    recorder.onRecord = [&](std::uint32_t, std::uint32_t, const QString& label) { labels.append(label); };
    QQuickItem* view = show(QStringLiteral("ShortcutRecorderView"), &recorder, QSize(380, 180));
    ASSERT_TRUE(view);
    // A filter on the window sees key events before the window hands them to the item in focus, so
    // no item in the view needs focus for recording.
    window->installEventFilter(&recorder);
    screenshot(QStringLiteral("shortcut-listening"));

    // Shift+A is refused: the note changes, the recorder stays unfinished and, as checked at the
    // end, no label is recorded.
    QTest::keyClick(window.get(), Qt::Key_A, Qt::ShiftModifier);
    EXPECT_EQ(part(view, "note")->property("text").toString(),
        QStringLiteral("Add Ctrl, Alt or Super. Shift alone is not enough."));
    screenshot(QStringLiteral("shortcut-refused"));
    EXPECT_FALSE(recorder.finished());

    int cancels = 0;
    recorder.onCancel = [&] { ++cancels; };
    click(part(view, "cancelButton"));
    EXPECT_EQ(cancels, 1);
    EXPECT_TRUE(labels.isEmpty());
    window.reset();
}

TEST_F(WindowViewsTest, TheReactionsShortcutWindowRecordsAndRemoves)
{
    ReactionsShortcutRoot root;
    QList<QString> labels;
    int removals = 0;
    // The recorder belongs to the root here, so the callback and the event filter go on the inner
    // recorder, while removal is reported by the root itself.
    root.shortcutRecorder().onRecord
        = [&](std::uint32_t, std::uint32_t, const QString& label) { labels.append(label); };
    root.onRemove = [&] { ++removals; };
    QQuickItem* view = show(QStringLiteral("ReactionsShortcutView"), &root, QSize(412, 250));
    ASSERT_TRUE(view);
    window->installEventFilter(&root.shortcutRecorder());
    screenshot(QStringLiteral("reactions-shortcut"));
    EXPECT_TRUE(shown(part(view, "removeButton")));

    // The keys reach the recorder; the button is the pointer's.
    QTest::keyClick(window.get(), Qt::Key_R, Qt::ControlModifier | Qt::ShiftModifier);
    // One key click with two modifiers must give one record, not one for each key.
    ASSERT_EQ(labels.size(), 1);
    // Removing still works after a shortcut was recorded in the same window.
    click(part(view, "removeButton"));
    EXPECT_EQ(removals, 1);
    window.reset();
}

TEST_F(WindowViewsTest, TheDetailWindowShowsEachKindOfClip)
{
    // One row is one window. The editing and copying flags go to the root as they are, while the
    // picture flag decides only whether the clip gets a thumbnail.
    struct Case {
        const char* name;
        ClipContentKind kind;
        bool editing;
        bool canCopy;
        bool picture;
        QString detail;
        QString text;
    };
    // Ends with a line break, so what is typed at the end later stands on a line of its own.
    const QString code = QStringLiteral("for (auto& clip : history)\n    keep(clip);\n");
    // In the first row each of forty letters is replaced by a word of five letters and a space,
    // which gives 240 characters. The replacement is not searched again, though it starts with the
    // same letter.
    const Case cases[] = {
        { "detail-text-preview", ClipContentKind::text, false, true, false, {},
            QString(40, QLatin1Char('w')).replace(QLatin1Char('w'), QStringLiteral("words ")) },
        { "detail-code-edit", ClipContentKind::code, true, true, false, {}, code },
        { "detail-image-edit", ClipContentKind::image, true, true, true, {}, QStringLiteral("Image") },
        { "detail-file", ClipContentKind::file, false, true, false, {}, QStringLiteral("report.pdf") },
        { "detail-gif-reaction", ClipContentKind::image, false, false, false, {}, QStringLiteral("Party") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClipPresentation item;
        item.id = QStringLiteral("A");
        item.kind = c.kind;
        item.text = c.text;
        item.source = QStringLiteral("Text Editor");
        item.detail = c.detail;
        if (c.picture) {
            // A new QImage has undefined pixels, so it is filled before use.
            QImage image(320, 200, QImage::Format_ARGB32);
            image.fill(QColor(0x5B, 0x8A, 0x72));
            item.thumbnail = image;
        }
        // Several checks below ask the root which body it chose. They prove that the view follows
        // the root, not that the root chose well; the copy button and the two notes are checked
        // against the table.
        DetailRoot root(item, c.editing, c.canCopy);
        QStringList saved;
        root.onSave = [&](const QString& text) { saved.append(text); };
        QQuickItem* view = show(QStringLiteral("ClipDetailView"), &root, QSize(600, 440), true);
        ASSERT_TRUE(view);
        EXPECT_EQ(shown(part(view, "editor")), root.body() == QStringLiteral("editor"));
        // A hidden body holds no text: laying out a long clip's text is the main thread's work.
        for (const auto& [name, body] :
            { std::pair { "editor", "editor" }, std::pair { "reader", "text" } }) {
            // The names differ for one of the two: the part called reader belongs to the body
            // called text. The part not in use must hold an empty string, not just be hidden.
            EXPECT_EQ(part(view, name)->property("text").toString(),
                root.body() == QLatin1String(body) ? root.text() : QString())
                << name;
        }
        EXPECT_EQ(shown(part(view, "picture")), root.body() == QStringLiteral("image"));
        EXPECT_EQ(shown(part(view, "copyButton")), c.canCopy);
        // The note is the copy button's counterpart: exactly one of the two is shown.
        EXPECT_EQ(shown(part(view, "gifNote")), !c.canCopy);
        EXPECT_EQ(shown(part(view, "assetButton")), root.canSaveAsset());
        EXPECT_EQ(shown(part(view, "saveButton")), root.canSaveCopy());
        EXPECT_EQ(shown(part(view, "fileNote")), c.kind == ClipContentKind::file);
        screenshot(QString::fromLatin1(c.name));

        if (root.canSaveCopy()) {
            // What is typed into the editor is what "Save copy" hands over.
            QQuickItem* editor = part(view, "editor");
            // Keys sent to the window go to the item with active focus, so the editor needs it
            // before the typing starts.
            editor->forceActiveFocus();
            // The position equal to the length is after the last character, so the typed text is
            // appended.
            editor->setProperty("cursorPosition", code.size());
            for (const char key : std::string("done();"))
                QTest::keyClick(window.get(), key);
            click(part(view, "saveButton"));
            // Fatal, since the next line reads the first element. The expected text is built from
            // the code sample, so a case that can save a copy must use that sample as its text.
            ASSERT_EQ(saved.size(), 1);
            EXPECT_EQ(saved[0], code + QStringLiteral("done();"));
        }
        window.reset();
    }
}

TEST_F(WindowViewsTest, ALongTextIsLaidOutOnlyAtTheWidthItIsReadAt)
{
    // Long lines: laid out unwrapped, the text would be thousands of points wide.
    const QString line
        = QStringLiteral("one line of many words a user copied, ").repeated(40) + QLatin1Char('\n');
    ClipPresentation item;
    item.id = QStringLiteral("A");
    item.kind = ClipContentKind::text;
    // Each line is 38 characters forty times over, 1520 in all plus the line break, and there are
    // twenty such lines: wide enough to need wrapping and long enough to need scrolling.
    item.text = line.repeated(20);
    DetailRoot root(item, false, true, QStringLiteral("2 MB more of this clip is not shown."));
    QQuickItem* view = show(QStringLiteral("ClipDetailView"), &root, QSize(600, 440), true);
    ASSERT_TRUE(view);
    QQuickItem* reader = part(view, "reader");
    ASSERT_EQ(reader->property("text").toString(), item.text);
    // The document behind the text item gives the size that was really laid out, which the item's
    // own width would not show.
    QTextDocument* document = reader->property("textDocument").value<QQuickTextDocument*>()->textDocument();
    // The extra point allows for rounding in the layout.
    EXPECT_LE(document->size().width(), reader->width() + 1);
    // It scrolls to its end: what it scrolls is as tall as the text.
    QQuickItem* flickable = reader->parentItem();
    // Climbs from the text to the scrolling item around it. That class is not in Qt's public
    // headers, so it is matched by name; without one the loop ends on null.
    while (flickable && !flickable->inherits("QQuickFlickable"))
        flickable = flickable->parentItem();
    ASSERT_TRUE(flickable);
    EXPECT_GT(reader->height(), flickable->height());
    EXPECT_GE(flickable->property("contentHeight").toReal(), reader->height());
    screenshot(QStringLiteral("detail-long-text"));
    // The wheel scrolls it; the end is there to scroll to.
    QWheelEvent wheel(QPointF(300, 200), window->mapToGlobal(QPointF(300, 200)), {}, QPoint(0, -120),
        Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(window.get(), &wheel);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return flickable->property("contentY").toReal() > 0; }));
    // The end position is positive because the reader was found taller than the visible part
    // above.
    flickable->setProperty("contentY", reader->height() - flickable->height());
    screenshot(QStringLiteral("detail-long-text-end"));

    // Every layout of a wider window is at the reader's width, not the text's natural one as well.
    qreal widest = 0;
    // Connected after the first layout, so only those caused by the resize are counted. Keeping
    // the maximum also catches a wide layout that lasts a moment, which the final size would hide.
    QObject::connect(document->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, reader,
        [&](const QSizeF& size) { widest = std::max(widest, size.width()); });
    window->resize(700, 440);
    // The window was 600 wide before, so a reader wider than that proves the new width has reached
    // it.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return reader->width() > 600; }));
    TestSupport::drainEvents();
    // Without a single layout the maximum would stay 0 and pass the next check for nothing.
    EXPECT_GT(widest, 0);
    EXPECT_LE(widest, reader->width() + 1);
    window.reset();
}

TEST_F(WindowViewsTest, TheSharedWheelWindowShowsTheSuite)
{
    Platform::TypedSettings suite { QString::fromLatin1(Platform::TypedSettings::kFamilySuite),
        dir.file(QStringLiteral("family")) };
    // Starts at a size other than 270, so that the click on the last segment is a change.
    suite.setValue(QStringLiteral("family.wheelSize"), 190.0);
    Platform::FakeNotifier notifier;
    // The root's callback holds the notifier by reference, so the notifier is declared first and
    // outlives it.
    WheelSettings root(suite, [&] { notifier.postFamilyChanged(); });
    QQuickItem* view = show(QStringLiteral("WheelSettingsView"), &root, QSize(430, 360));
    ASSERT_TRUE(view);
    // All of it fits the 430 × 360 window, which does not grow.
    EXPECT_LE(view->implicitHeight(), 360);
    EXPECT_EQ(window->size(), QSize(430, 360));
    screenshot(QStringLiteral("wheel-settings"));

    // "L", the last of the three size segments.
    QQuickItem* sizes = part(view, "sizeSegments");
    // 14 points in from the right edge falls in the last segment whatever the widths are.
    QTest::mouseClick(window.get(), Qt::LeftButton, {},
        sizes->mapToScene(QPointF(sizes->width() - 14, sizes->height() / 2)).toPoint());
    TestSupport::drainEvents();
    EXPECT_EQ(suite.doubleValue(QStringLiteral("family.wheelSize")), 270);
    // One edit is announced once; a second post would mean that the control reported its change
    // twice.
    EXPECT_EQ(notifier.postCount, 1);
    // The named part is the whole row; the item that takes the click is held in a property of it.
    click(qvariant_cast<QQuickItem*>(part(view, "soundSwitch")->property("switchItem")));
    EXPECT_EQ(suite.stringValue(QStringLiteral("family.sound")), QStringLiteral("off"));
    EXPECT_FALSE(part(view, "soundSwitch")->property("isOn").toBool());
    // The switch's knob slides for 100 ms.
    QTest::qWait(150);
    screenshot(QStringLiteral("wheel-settings-changed"));

    // Another program's window changes them back and announces it: the controls follow, the
    // ones the user moved here too.
    {
        // A second settings object over the same file plays the other program. It syncs and is
        // gone before the root reads again.
        Platform::TypedSettings other(
            QString::fromLatin1(Platform::TypedSettings::kFamilySuite), dir.file(QStringLiteral("family")));
        other.setValue(QStringLiteral("family.wheelSize"), 170.0);
        other.setValue(QStringLiteral("family.sound"), QStringLiteral("soft"));
        other.setValue(QStringLiteral("family.ringDelay"), 0.35);
        other.sync();
    }
    // Called directly, as nothing in this test passes an announcement on to the root.
    root.reread();
    TestSupport::drainEvents();
    // In QML a control that assigns to its own bound property loses the binding. The size would
    // then stay at 270 and the switch off, although the root has changed; the slider was not
    // touched here and shows the plain case.
    EXPECT_EQ(part(view, "sizeSegments")->property("selection").toDouble(), 170);
    EXPECT_TRUE(part(view, "soundSwitch")->property("isOn").toBool());
    EXPECT_DOUBLE_EQ(part(view, "delaySlider")->property("value").toDouble(), 0.35);
    QTest::qWait(150);
    screenshot(QStringLiteral("wheel-settings-followed"));
    window.reset();
}

} // namespace
