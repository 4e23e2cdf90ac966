// The windows' own symbols: each known name draws in its colour, any other draws nothing.
#include "Quillvox/Views/Settings/SettingsSymbol.h"

#include "support/TestSupport.h"
#include "tests/Views/ViewsFixture.h"

namespace {

TEST(SettingsSymbols, KnownNamesDrawInTheirColourOthersNothing)
{
    VIEWS_REQUIRE_DISPLAY();
    ViewHarness view;
    QQuickItem* root = view.load(QStringLiteral(R"(
import QtQuick
import Quillvox.Settings
Row {
    x: 10; y: 10; spacing: 8
    property var names: ["mic", "waveform", "waveform.circle.fill", "hand.point.up.left", "checkmark.circle.fill",
                         "circle", "arrow.triangle.2.circlepath", "link", "xmark", "gear"]
    Repeater {
        model: parent.names
        SettingsSymbol { required property string modelData; width: 40; height: 40; name: modelData; color: "#D9643F"; weight: 2 }
    }
}
)"),
        QSize(500, 60));
    ASSERT_TRUE(root) << view.errors().toStdString();
    const QImage shot = view.grab();
    view.saveScreenshot(QStringLiteral("SettingsSymbols"));
    const QStringList names = root->property("names").toStringList();
    // Each symbol is 40 wide with 8 between, so symbol i starts at x = 10 + 48i: symbol 2 covers
    // 106 to 145. The last one ends before 482, inside the 500 wide view.
    for (int i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(names[i].toStdString());
        int inked = 0;
        for (int y = 10; y < 50; ++y)
            for (int x = 10 + i * 48; x < 50 + i * 48; ++x) {
                const QColor c = view.pixelAt(shot, QPointF(x, y));
                // The colour #D9643F is 217, 100, 63 and meets all three bounds, which leave room
                // for softened edges.
                inked += c.red() > 180 && c.green() < 150 && c.blue() < 120;
            }
        // More than 20 such pixels count as drawn. The expected answer comes from knows, so
        // drawing and lookup must agree for each name.
        EXPECT_EQ(inked > 20, Quillvox::SettingsSymbol::knows(names[i]));
    }
}

} // namespace
