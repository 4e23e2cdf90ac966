// What the desktop allows the dictation program, read from the real test desktop, and the
// instructions shown where a privacy pane would open.
#include "Platform/Linux/LinuxPermissions.h"

#include "Platform/Linux/AtSpiAccessibility.h"
#include "Platform/Linux/PrivacyInstructions.h"
#include "Platform/MainThread.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <optional>

using namespace std::chrono_literals;
using Platform::LinuxPermissions;
using Platform::Permissions;

// The texts are checked by fragments, so the wording around them may change as long as each anchor
// still names the steps that matter.
TEST(PrivacyInstructions, EachAnchorTellsWhereToGrantWhatItNames)
{
    struct Case {
        const char* anchor;
        const char* title;
        QStringList mentions;
        QStringList omits;
    };
    // The plain "Privacy" anchor has to carry both the microphone and the accessibility advice, so
    // it has nothing to omit. The two specific anchors must each stay clear of the other's
    // subject.
    const Case cases[] = {
        { "Privacy_Microphone", "Microphone", { "Connect a microphone", "Settings → Sound" },
            { "accessibility" } },
        { "Privacy_Accessibility", "Accessibility",
            { "assistive technologies", "toolkit-accessibility true", "at-spi2-core", "Log out" },
            { "microphone" } },
        { "Privacy_SpeechRecognition", "Speech recognition", { "on this computer", "speech model" }, {} },
        { "Privacy", "Privacy",
            { "Connect a microphone", "Settings → Sound", "assistive technologies", "at-spi2-core" }, {} },
    };
    for (const Case& c : cases) {
        // Names the anchor in each failure message, as the checks in the loop look the same for
        // all cases.
        SCOPED_TRACE(c.anchor);
        const auto instructions = Platform::privacyInstructions(QString::fromUtf8(c.anchor));
        // The instructions are dereferenced below, so a missing one ends the test here.
        ASSERT_TRUE(instructions.has_value());
        EXPECT_EQ(instructions->title, QString::fromUtf8(c.title));
        for (const QString& fragment : c.mentions)
            EXPECT_TRUE(instructions->text.contains(fragment)) << fragment.toStdString();
        // Omissions are checked without regard to case, so "Microphone" at the start of a sentence
        // counts too, while the mentions above must match exactly.
        for (const QString& fragment : c.omits)
            EXPECT_FALSE(instructions->text.contains(fragment, Qt::CaseInsensitive))
                << fragment.toStdString();
    }
    // Near misses are refused: another case ("privacy") or a known anchor with something appended
    // ("Privacy_Microphone?x") must not match.
    for (const char* unknown :
        { "", "privacy", "Privacy_Camera", "Privacy_Microphone?x", "Privacy_ScreenCapture" })
        EXPECT_EQ(Platform::privacyInstructions(QString::fromUtf8(unknown)), std::nullopt) << unknown;
}

TEST(LinuxPermissions, TheTestDesktopGrantsEverythingTheProgramNeeds)
{
    TOVREN_REQUIRE(TestSupport::missingPulseAudio());
    TOVREN_REQUIRE(TestSupport::missingAtSpi());
    Platform::AtSpiAccessibility accessibility;
    LinuxPermissions permissions(accessibility);

    // The virtual microphone of the test desktop is an input device.
    EXPECT_EQ(permissions.microphoneStatus(), Permissions::MicrophoneStatus::authorized);
    EXPECT_EQ(permissions.speechStatus(), Permissions::SpeechStatus::authorized);
    EXPECT_TRUE(permissions.canListenForInput());
    // The accessibility bus is up and switched on; asking again changes nothing.
    EXPECT_TRUE(permissions.checkAccessibility(false));
    EXPECT_TRUE(permissions.checkAccessibility(true));
    EXPECT_TRUE(permissions.isAccessibilityTrusted());

    // Requests answer later, on the main thread.
    std::optional<bool> granted;
    // An optional keeps "not answered yet" apart from an answer of refusal.
    std::optional<Permissions::SpeechStatus> speech;
    // One answer on another thread turns this false for good. It also stays true when no answer
    // comes, so it counts only after the wait below.
    bool answeredOnMain = true;
    permissions.requestMicrophoneAccess([&](bool answer) {
        answeredOnMain = answeredOnMain && Platform::isMainThread();
        granted = answer;
    });
    permissions.requestSpeechAuthorization([&](Permissions::SpeechStatus answer) {
        answeredOnMain = answeredOnMain && Platform::isMainThread();
        speech = answer;
    });
    // The event loop has not turned since the requests, so a value here would mean that the
    // callback ran inside the request itself.
    EXPECT_FALSE(granted.has_value());
    EXPECT_FALSE(speech.has_value());
    // Both answers are awaited before either is read, and the callbacks write to locals that must
    // still exist when they run.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return granted && speech; }));
    EXPECT_TRUE(*granted);
    EXPECT_EQ(*speech, Permissions::SpeechStatus::authorized);
    EXPECT_TRUE(answeredOnMain);
}

TEST(LinuxPermissions, PrivacySettingsShowOneReusedInstructionsWindowWithoutTakingTheFocus)
{
    TOVREN_REQUIRE(TestSupport::missingDisplay());
    Platform::AtSpiAccessibility accessibility;
    LinuxPermissions permissions(accessibility);

    // The user is typing somewhere when the instructions come up.
    QLineEdit typing;
    typing.setWindowTitle(QStringLiteral("Typing here"));
    typing.show();
    typing.activateWindow();
    // The field has to be active first, or the later check that it keeps the focus would prove
    // nothing.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return QApplication::activeWindow() == &typing; }, 10s));

    permissions.openPrivacySettings(QStringLiteral("Privacy_Microphone"));
    QMessageBox* window = permissions.instructionsWindow();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return window->isVisible(); }));
    const auto microphone = Platform::privacyInstructions(QStringLiteral("Privacy_Microphone"));
    EXPECT_EQ(window->windowTitle(), microphone->title);
    EXPECT_EQ(window->text(), microphone->text);
    // A modal window would block the one the user is typing in.
    EXPECT_FALSE(window->isModal());
    // Give the window manager its chance to move the focus; it must stay where it was.
    EXPECT_FALSE(TestSupport::waitUntil([&] { return QApplication::activeWindow() != &typing; }, 500ms));

    // Another anchor reuses the same window, even after the user closed it.
    window->close();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !window->isVisible(); }));
    permissions.openPrivacySettings(QStringLiteral("Privacy_Accessibility"));
    EXPECT_EQ(permissions.instructionsWindow(), window);
    // Checked without waiting, so the window has to be shown again within the call.
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->text(), Platform::privacyInstructions(QStringLiteral("Privacy_Accessibility"))->text);
    // Top-level widgets include hidden ones, so a second message box would be counted even if it
    // were never shown.
    int boxes = 0;
    for (QWidget* widget : QApplication::topLevelWidgets())
        boxes += qobject_cast<QMessageBox*>(widget) ? 1 : 0;
    EXPECT_EQ(boxes, 1);

    // An anchor without instructions opens nothing and leaves the window as it is.
    window->close();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !window->isVisible(); }));
    permissions.openPrivacySettings(QStringLiteral("Privacy_Camera"));
    // The window was closed just before, so staying hidden shows that the unknown anchor did not
    // bring it back with the old text.
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(window->text(), Platform::privacyInstructions(QStringLiteral("Privacy_Accessibility"))->text);

    // A fresh object has no window yet, and an unknown anchor must not create one either.
    LinuxPermissions untouched(accessibility);
    untouched.openPrivacySettings(QStringLiteral("Privacy_Camera"));
    EXPECT_EQ(untouched.instructionsWindow(), nullptr);
}
