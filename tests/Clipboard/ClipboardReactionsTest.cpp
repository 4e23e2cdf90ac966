// The reactions panel of the clipboard program as its user meets it on the test desktop: the
// keyboard still closes the panel after an emoji's menu, and the window that records the panel's
// shortcut opens in front of the floating panel and takes the keys.
#include "DesktopFixture.h"
#include "Platform/Linux/X11Desktop.h"
#include "Platform/TypedSettings.h"
#include "StashwellProcessFixture.h"
#include "support/TestSupport.h"
#include "tests/Dictation/DesktopUserFixture.h"
#include "tests/PlatformLinux/EditorFixture.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

namespace {

const QString kPanel = QStringLiteral("Reactions");

class ClipboardReactions : public ::testing::Test {
protected:
    void SetUp() override
    {
        TOVREN_REQUIRE(StashwellUnderTest::missingProgram());
        TOVREN_REQUIRE(TestSupport::missingDisplay());
        TOVREN_REQUIRE(TestSupport::missingSessionBus());
        TOVREN_REQUIRE(TestSupport::missingAtSpi());
        TOVREN_REQUIRE(TestSupport::missingProgram(QStringLiteral("xdotool")));
        desktop = TestDesktop::shared();
        TOVREN_REQUIRE(desktop->missing());
        workspace = desktop->onThisDisplay([] { return std::make_unique<Platform::EwmhWorkspace>(); });
        // The panel opens beside the pointer, here left of the screen's middle, where windows
        // that are centred open.
        const QSize screen = desktop->grab().size();
        ASSERT_TRUE(desktop->xdotool({ QStringLiteral("mousemove"), QString::number(screen.width() / 2),
            QString::number(screen.height() / 2) }));
        // A status area of the test's own, so that the program's menu can be reached.
        const auto area = statusArea.start();
        ASSERT_FALSE(area) << area->toStdString();
        stashwell
            = std::make_unique<StashwellUnderTest>(dir.file(QStringLiteral("user")), desktop->environment());
        stashwell->writeSettings();
        const auto started = stashwell->start();
        ASSERT_FALSE(started) << started->toStdString();
        const auto failure = desktop->onThisDisplay([&] { return editor.start(*workspace); });
        ASSERT_FALSE(failure) << failure->toStdString();
        ASSERT_EQ(editor.ask("set "), QByteArray("set"));
        ASSERT_TRUE(desktop->openWith(QStringLiteral("super+shift+r"), *stashwell,
            QStringLiteral("Showing reactions persistent"), kPanel))
            << stashwell->log().toStdString();
    }
    void TearDown() override
    {
        if (stashwell)
            stashwell->terminate();
    }

    bool key(const QString& name) { return desktop->xdotool({ QStringLiteral("key"), name }).has_value(); }
    bool click(QPoint at, int button = 1)
    {
        return desktop
            ->xdotool({ QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
                QStringLiteral("click"), QString::number(button) })
            .has_value();
    }
    bool panelShown() { return desktop->windowFrame(kPanel).has_value(); }
    bool panelGone()
    {
        return TestSupport::waitUntil([&] { return !panelShown(); }, std::chrono::seconds(3));
    }
    QString shotPath(const QString& name) const
    {
        const QString folder = QStringLiteral(TOVREN_TEST_OUTPUT);
        QDir().mkpath(folder);
        return folder + QStringLiteral("/reactions-") + name + QStringLiteral(".png");
    }
    QStringList pinned() const
    {
        QFile file(stashwell->dataHome() + QStringLiteral("/Stashwell/reactions.json"));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QStringList glyphs;
        for (const QJsonValue& glyph : QJsonDocument::fromJson(file.readAll())
                                           .object()
                                           .value(QStringLiteral("favoriteEmojiIDs"))
                                           .toArray())
            glyphs.append(glyph.toString());
        return glyphs;
    }

    TestSupport::TempDir dir;
    StatusAreaUnderTest statusArea;
    std::unique_ptr<TestDesktop> desktop;
    std::unique_ptr<Platform::EwmhWorkspace> workspace;
    std::unique_ptr<StashwellUnderTest> stashwell;
    EditorUnderTest editor;
};

TEST_F(ClipboardReactions, EscapeClosesThePanelAfterAnEmojisMenuWasUsed)
{
    // The emoji search narrowed to the thumbs-up, which is then the grid's first cell: 16 points of
    // card padding and 2 of the grid's margin from the left, half a 43-point cell across; below
    // the title, the GIF search, the heading, the GIF area, the attribution, the divider, the emoji
    // title row and the category chips.
    ASSERT_TRUE(key(QStringLiteral("Tab")));
    ASSERT_TRUE(desktop->xdotool({ QStringLiteral("type"), QStringLiteral("thumbs") }));
    const std::optional<QRect> frame = desktop->windowFrame(kPanel);
    ASSERT_TRUE(frame);
    const int gifArea = std::max(frame->height() - 430, 180);
    const int gridTop = 16 + 32 + 12 + 44 + 12 + 15 + 12 + gifArea + 12 + 14 + 12 + 1 + 12 + 36 + 8 + 17 + 8;
    const QPoint thumbs = frame->topLeft() + QPoint(16 + 2 + 21, gridTop + 2 + 17);
    desktop->settledShot(kPanel, shotPath(QStringLiteral("thumbs")));

    // Its menu, and "Pin", the menu's first item, just below and right of the pointer.
    ASSERT_TRUE(click(thumbs, 3));
    QTest::qWait(400);
    desktop->grab().copy(frame->adjusted(-30, -30, 30, 30)).save(shotPath(QStringLiteral("emoji-menu")));
    ASSERT_TRUE(click(thumbs + QPoint(40, 18)));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return pinned() == QStringList { QStringLiteral("👍") }; }))
        << pinned().join(' ').toStdString() << stashwell->log().toStdString();
    desktop->settledShot(kPanel, shotPath(QStringLiteral("pinned")));

    // The menu is gone; the keys are the panel's again.
    ASSERT_TRUE(panelShown());
    ASSERT_TRUE(key(QStringLiteral("Escape")));
    EXPECT_TRUE(panelGone()) << "Escape after the emoji's menu left the panel open";

    // Once more, the menu closed by Escape this time: the first Escape is the menu's, the second
    // the panel's.
    ASSERT_TRUE(desktop->openWith(
        QStringLiteral("super+shift+r"), *stashwell, QStringLiteral("Showing reactions persistent"), kPanel));
    ASSERT_TRUE(click(thumbs, 3));
    QTest::qWait(400);
    ASSERT_TRUE(key(QStringLiteral("Escape")));
    QTest::qWait(400);
    ASSERT_TRUE(panelShown()) << "the first Escape closes only the menu";
    ASSERT_TRUE(key(QStringLiteral("Escape")));
    EXPECT_TRUE(panelGone()) << "Escape after the emoji's menu was dismissed left the panel open";
}

TEST_F(ClipboardReactions, TheShortcutWindowOpensInFrontOfThePanelAndTakesTheKeys)
{
    // The status menu's item, while the persistent panel floats over the editor.
    ASSERT_TRUE(statusArea.itemOf(stashwell->pid(), 10000)) << stashwell->log().toStdString();
    const auto chosen = statusArea.choose(stashwell->pid(), QStringLiteral("Reactions shortcut…"));
    ASSERT_FALSE(chosen) << chosen->toStdString();
    ASSERT_TRUE(TestSupport::waitUntil([&] {
        return desktop->activeWindowName() == QLatin1String("Reactions Shortcut");
    })) << desktop->activeWindowName().toStdString();
    const std::optional<QRect> window = desktop->windowFrame(QStringLiteral("Reactions Shortcut"));
    const std::optional<QRect> panel = desktop->windowFrame(kPanel);
    ASSERT_TRUE(window && panel);
    QTest::qWait(400);
    desktop->grab()
        .copy(window->united(*panel).adjusted(-30, -30, 30, 30))
        .save(shotPath(QStringLiteral("shortcut-window")));

    // In front: where the two overlap, the screen shows the window's clay surface, as at the
    // window's other side, not the panel.
    const QRect both = window->intersected(*panel);
    ASSERT_FALSE(both.isEmpty()) << "the panel opens left of the middle, under the centred window";
    const QImage screen = desktop->grab();
    const int y = window->center().y();
    EXPECT_EQ(screen.pixelColor(window->left() + 6, y), screen.pixelColor(window->right() - 6, y))
        << "the panel covers the window";

    // Its keys: Ctrl+Alt+J is recorded as the panel's new shortcut, and the window closes.
    ASSERT_TRUE(key(QStringLiteral("ctrl+alt+j")));
    EXPECT_TRUE(TestSupport::waitUntil(
        [&] { return !desktop->windowFrame(QStringLiteral("Reactions Shortcut")).has_value(); }));
    EXPECT_TRUE(TestSupport::waitUntil([&] {
        Platform::TypedSettings settings(QString::fromLatin1(StashwellUnderTest::kDBusName),
            stashwell->configHome() + QStringLiteral("/larkwen"));
        return settings.intValue(QStringLiteral("reactionsShortcutKey")) == 38;
    })) << stashwell->log().toStdString();
}

} // namespace
