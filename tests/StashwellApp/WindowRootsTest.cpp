// What the detail, settings and shared wheel windows show for their inputs: the detail window's
// body and buttons by clip, the version line, and the shared wheel's values and writes.
#include "Platform/Fake/FakeNotifier.h"
#include "Platform/TypedSettings.h"
#include "StashwellApp/DetailRoot.h"
#include "StashwellApp/SettingsRoot.h"
#include "StashwellApp/SettingsWindowFit.h"
#include "StashwellApp/WheelSettings.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Builds a clip with a fixed id and text, so that the table's cases differ only in kind, picture
// and detail.
ClipPresentation row(ClipContentKind kind, bool picture = false, const QString& detail = {})
{
    ClipPresentation item;
    item.id = QStringLiteral("A");
    item.kind = kind;
    item.text = QStringLiteral("text");
    item.detail = detail;
    if (picture) {
        // A new QImage holds uninitialised pixels, hence the fill. Without a picture the thumbnail
        // stays as the item was made, which is what sends an image clip to the text body.
        QImage image(4, 4, QImage::Format_ARGB32);
        image.fill(Qt::red);
        item.thumbnail = image;
    }
    return item;
}

TEST(DetailRootTest, BodyAndButtonsFollowTheClipAndTheMode)
{
    struct Case {
        const char* name;
        ClipPresentation item;
        bool editing;
        const char* body;
        bool monospaced;
        bool saveAsset;
        bool saveCopy;
        const char* fileNote;
    };
    const char* pointsToOriginal = "This entry points to the original file. Keep the original available.";
    // Editing opens the editor for text, code and link only; an image or a file keeps its
    // read-only body even in edit mode. In these rows a copy can be saved exactly where the editor
    // is shown, and an asset only for a file whose detail is not "Saved asset". That detail also
    // switches the file note.
    const Case cases[] = {
        { "text preview", row(ClipContentKind::text), false, "text", false, false, false, "" },
        { "text edit", row(ClipContentKind::text), true, "editor", false, false, true, "" },
        { "code edit", row(ClipContentKind::code), true, "editor", true, false, true, "" },
        { "link edit", row(ClipContentKind::link), true, "editor", false, false, true, "" },
        { "image edit", row(ClipContentKind::image, true), true, "image", false, false, false, "" },
        { "image without picture", row(ClipContentKind::image), true, "text", false, false, false, "" },
        { "file", row(ClipContentKind::file), true, "text", false, true, false, pointsToOriginal },
        { "saved asset", row(ClipContentKind::file, false, QStringLiteral("Saved asset")), false, "text",
            false, false, false, "This file is kept inside Stashwell." },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DetailRoot root(c.item, c.editing, true);
        // The title follows the mode alone: an image opened for editing is titled "Edit a copy"
        // although its body is no editor.
        EXPECT_EQ(root.title(), c.editing ? QStringLiteral("Edit a copy") : QStringLiteral("Clip preview"));
        EXPECT_EQ(root.body(), QString::fromLatin1(c.body));
        EXPECT_EQ(root.monospaced(), c.monospaced);
        EXPECT_EQ(root.canSaveAsset(), c.saveAsset);
        EXPECT_EQ(root.canSaveCopy(), c.saveCopy);
        // A null QString equals an empty one, so "" in the table covers both.
        EXPECT_EQ(root.fileNote(), QString::fromUtf8(c.fileNote));
    }
}

TEST(SettingsRootTest, VersionLineNamesWhatIsMissing)
{
    // The version and the build fall back separately, to "Unknown" and "?"; the word alpha stays
    // in both cases.
    EXPECT_EQ(SettingsRoot::versionText(QStringLiteral("1.4"), QStringLiteral("52")),
        QStringLiteral("1.4 alpha · 52"));
    EXPECT_EQ(SettingsRoot::versionText({}, {}), QStringLiteral("Unknown alpha · ?"));
}

TEST(SettingsWindowFitTest, KeepsTheWindowInsideItsScreen)
{
    // A title bar of 28 and no other borders. The rectangles passed in and returned include it, so
    // a height of 228 leaves 200 for the content.
    const QMargins chrome(0, 28, 0, 0);
    // Room enough: the full size, where it was.
    EXPECT_EQ(Stashwell::SettingsWindowFit::frame(QRect(0, 0, 1920, 1080), QRect(100, 100, 480, 748), chrome),
        QRect(100, 100, 480, 748));
    // A low screen shortens the content, never below 200, and pulls the window inside.
    EXPECT_EQ(Stashwell::SettingsWindowFit::frame(QRect(0, 0, 1280, 600), QRect(900, 300, 480, 748), chrome),
        QRect(788, 12, 480, 576));
    // The least content height wins over the screen: 200 plus 28 of chrome gives 228, although the
    // screen is only 150 high. In the case above, 12 stays free on each side: 600 - 24 = 576 high,
    // and 1280 - 12 - 480 = 788 from the left.
    EXPECT_EQ(
        Stashwell::SettingsWindowFit::frame(QRect(0, 0, 800, 150), QRect(0, 0, 480, 748), chrome).height(),
        228);
}

// Gives each test a settings suite in a temporary folder and a notifier that counts announcements.
// Members are made in the order they are declared, so folder must stay above suite, which takes
// its path.
class WheelSettingsTest : public ::testing::Test {
protected:
    // Every call makes a new object over the same suite, as opening the window again would. Its
    // callback uses the fixture's notifier, so the object must not outlive the fixture.
    std::unique_ptr<WheelSettings> open()
    {
        return std::make_unique<WheelSettings>(suite, [this] { notifier.postFamilyChanged(); });
    }
    QTemporaryDir folder;
    Platform::TypedSettings suite { QString::fromLatin1(Platform::TypedSettings::kFamilySuite),
        folder.path() };
    Platform::FakeNotifier notifier;
};

TEST_F(WheelSettingsTest, AnEmptySuiteShowsTheDefaultsAndWritesNothing)
{
    auto wheel = open();
    EXPECT_DOUBLE_EQ(wheel->delay(), 0.2);
    EXPECT_DOUBLE_EQ(wheel->fill(), 0.4);
    EXPECT_DOUBLE_EQ(wheel->size(), 210);
    EXPECT_TRUE(wheel->soundOn());
    EXPECT_DOUBLE_EQ(wheel->soundVolume(), 0.65);
    // Showing a default must not store it, or the suite would look as if the user had chosen it.
    EXPECT_TRUE(suite.keys().isEmpty());

    // With no delay or fill stored, the hold speed scales the defaults: 0.2 * 1.5 = 0.3 and 0.4 *
    // 1.5 = 0.6. The results are shown but not written under their own keys.
    suite.setValue(QStringLiteral("family.holdSpeed"), 1.5);
    wheel = open();
    EXPECT_DOUBLE_EQ(wheel->delay(), 0.3);
    EXPECT_DOUBLE_EQ(wheel->fill(), 0.6);
    EXPECT_FALSE(suite.contains(QStringLiteral("family.ringDelay")));
}

TEST_F(WheelSettingsTest, ChangesAreStoredAndAllButTheVolumeAnnounced)
{
    suite.setValue(QStringLiteral("family.wheelSize"), 190.0);
    suite.setValue(QStringLiteral("family.sound"), QStringLiteral("crisp"));
    auto wheel = open();
    // A stored sound name other than "off", here "crisp", reads as on.
    EXPECT_TRUE(wheel->soundOn());

    wheel->editSize(170);
    EXPECT_EQ(suite.doubleValue(QStringLiteral("family.wheelSize")), 170);
    EXPECT_EQ(notifier.postCount, 1);
    // The value is already 170, so nothing is announced a second time.
    wheel->editSize(170);
    EXPECT_EQ(notifier.postCount, 1);

    // Slider values are rounded to hundredths and kept in range.
    wheel->editDelay(0.333);
    EXPECT_EQ(suite.doubleValue(QStringLiteral("family.ringDelay")), 0.33);
    // 5 is cut to the upper end of the range, 0.8. The count is then 3: one each for size, delay
    // and fill.
    wheel->editFill(5);
    EXPECT_EQ(suite.doubleValue(QStringLiteral("family.ringFill")), 0.8);
    EXPECT_EQ(notifier.postCount, 3);

    // The sound switch is announced (another program keeps it as the last announcement left
    // it); the volume is read from the file at every sound, and is not.
    wheel->editSoundOn(false);
    EXPECT_EQ(suite.stringValue(QStringLiteral("family.sound")), QStringLiteral("off"));
    EXPECT_EQ(notifier.postCount, 4);
    wheel->editSoundOn(false);
    EXPECT_EQ(notifier.postCount, 4);
    // Switching on stores "soft"; the "crisp" from before the switch went off does not come back.
    wheel->editSoundOn(true);
    EXPECT_EQ(suite.stringValue(QStringLiteral("family.sound")), QStringLiteral("soft"));
    EXPECT_EQ(notifier.postCount, 5);
    wheel->editSoundVolume(1.0);
    EXPECT_EQ(suite.doubleValue(QStringLiteral("family.soundVolume")), 1.0);
    EXPECT_EQ(notifier.postCount, 5);
}

TEST_F(WheelSettingsTest, AnotherProgramsChangeReachesTheOpenWindowOnceAnnounced)
{
    // Opened before the other program writes, so the new values can only arrive through reread().
    auto wheel = open();
    QSignalSpy delay(wheel.get(), &WheelSettings::delayChanged);
    QSignalSpy size(wheel.get(), &WheelSettings::sizeChanged);
    QSignalSpy sound(wheel.get(), &WheelSettings::soundChanged);
    {
        // Another program's settings window: a settings object of its own.
        Platform::TypedSettings other(
            QString::fromLatin1(Platform::TypedSettings::kFamilySuite), folder.path());
        other.setValue(QStringLiteral("family.ringDelay"), 0.35);
        other.setValue(QStringLiteral("family.sound"), QStringLiteral("off"));
        // The two settings objects share nothing but the folder, so this one has to write its
        // values out before suite reads them.
        other.sync();
    }
    // The program's own follower of the announcements may have read the suite first.
    suite.sync();
    // suite already holds the new values here. reread() therefore has to compare with what the
    // window last showed; asking whether the suite had changed would miss them.
    wheel->reread();
    EXPECT_DOUBLE_EQ(wheel->delay(), 0.35);
    EXPECT_FALSE(wheel->soundOn());
    EXPECT_EQ(delay.count(), 1);
    EXPECT_EQ(sound.count(), 1);
    EXPECT_EQ(size.count(), 0);
    // Its own change, coming back as an announcement, tells the window nothing new.
    wheel->editSize(250);
    // editSize has already signalled 250, so the reread finds no difference and the size count
    // stays at 1.
    wheel->reread();
    EXPECT_EQ(size.count(), 1);
    EXPECT_EQ(delay.count(), 1);
}

} // namespace
