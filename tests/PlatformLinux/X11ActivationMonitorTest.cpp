// The window manager's active window, watched while a real program comes to the front.
#include "Platform/Linux/X11ActivationMonitor.h"
#include "Platform/Linux/X11Desktop.h"
#include "EditorFixture.h"
#include "support/TestSupport.h"

#include <QSignalSpy>

namespace {

TEST(X11ActivationMonitor, ToldWhenAnotherProgramComesToTheFront)
{
    TOVREN_REQUIRE(TestSupport::missingDisplay());
    Platform::X11ActivationMonitor monitor;
    ASSERT_TRUE(monitor.isWatching());
    QSignalSpy changes(&monitor, &Platform::ActivationMonitor::activeWindowChanged);
    Platform::EwmhWorkspace workspace;
    EditorUnderTest editor;
    if (const auto failure = editor.start(workspace))
        FAIL() << failure->toStdString();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return changes.count() > 0; }));
    // What changed is readable where the listeners look.
    EXPECT_EQ(workspace.frontmostProcess(), std::optional<qint64>(editor.pid()));
}

} // namespace
