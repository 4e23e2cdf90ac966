// The dictation program's panel icon as a status area that paints icons as they are shows it,
// on a dark and on a light panel, while the desktop's colour scheme says dark, light or nothing.
// Each panel's picture lands in the test output folder.
#include "DesktopUserFixture.h"
#include "QuillvoxProcessFixture.h"
#include "support/PortalUnderTest.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QPainter>

using namespace std::chrono_literals;

namespace {

const QString kAppearance = QStringLiteral("org.freedesktop.appearance");
const QColor kDarkPanel(0x24, 0x24, 0x28);
const QColor kLightPanel(0xee, 0xee, 0xec);
constexpr int kPanelHeight = 28;
constexpr int kIconHeight = 22; // what panels of that height give an icon
constexpr int kApart = 16;

double luminance(QRgb rgb)
{
    return (0.2126 * qRed(rgb) + 0.7152 * qGreen(rgb) + 0.0722 * qBlue(rgb)) / 255.0;
}

// A strip of panel with the icon painted on it as it is, at the size a panel shows it.
QImage panelWith(const QImage& icon, const QColor& panel)
{
    QImage strip(96, kPanelHeight, QImage::Format_RGB32);
    strip.fill(panel);
    const QImage shown = icon.scaledToHeight(kIconHeight, Qt::SmoothTransformation);
    QPainter painter(&strip);
    painter.drawImage((strip.width() - shown.width()) / 2, (kPanelHeight - kIconHeight) / 2, shown);
    return strip;
}

// The pixels of the strip that stand clearly apart from the panel. The helix's two thin strokes
// leave a few dozen at this size; drawn in the panel's own tone they leave none.
int pixelsApart(const QImage& strip, const QColor& panel)
{
    int apart = 0;
    for (int y = 0; y < strip.height(); ++y)
        for (int x = 0; x < strip.width(); ++x)
            apart += std::abs(luminance(strip.pixel(x, y)) - luminance(panel.rgb())) >= 0.4;
    return apart;
}

void keep(const QImage& strip, const QString& name)
{
    QDir().mkpath(QStringLiteral(TOVREN_TEST_OUTPUT "/StatusIcon"));
    // Enlarged, pixel for pixel, to be looked at.
    strip.scaled(strip.size() * 6, Qt::IgnoreAspectRatio, Qt::FastTransformation)
        .save(QStringLiteral(TOVREN_TEST_OUTPUT "/StatusIcon/%1.png").arg(name));
}

TEST(StatusIcon, TheIconReadsOnTheDarkAndLightPanelsOfTheDesktopsColourScheme)
{
    TOVREN_REQUIRE(QuillvoxUnderTest::missingProgram());
    TOVREN_REQUIRE(TestSupport::missingDisplay());
    TOVREN_REQUIRE(TestSupport::missingSessionBus());
    // The portal's own name, which the program asks.
    PortalUnderTest portal(
        { { kAppearance, { { QStringLiteral("color-scheme"), QVariant::fromValue(1u) } } } },
        QStringLiteral("org.freedesktop.portal.Desktop"));
    if (!portal.registered())
        GTEST_SKIP() << "a settings portal already runs on the session bus";
    StatusAreaUnderTest statusArea;
    const auto panel = statusArea.start();
    ASSERT_FALSE(panel) << panel->toStdString();
    TestSupport::TempDir dir;
    QuillvoxUnderTest quillvox(dir.file(QStringLiteral("user")));
    quillvox.writeSettings(/*pasteOnStop=*/true, /*copyOnStop=*/false);
    const auto started = quillvox.start();
    ASSERT_FALSE(started) << started->toStdString();
    ASSERT_TRUE(statusArea.itemOf(quillvox.pid(), 20000)) << quillvox.log().toStdString();

    // Waits until the icon the program sends stands out on each of `panels`; keeps the last
    // pictures either way.
    const auto expectReadable = [&](const QString& scheme, const QList<QColor>& panels) {
        QList<int> apart;
        TestSupport::waitUntil(
            [&] {
                const QImage icon = statusArea.iconOf(quillvox.pid());
                apart.clear();
                for (const QColor& colour : panels) {
                    const QImage strip = panelWith(icon, colour);
                    keep(strip, scheme + QStringLiteral("-on-") + (colour == kDarkPanel ? "dark" : "light"));
                    apart.append(icon.isNull() ? 0 : pixelsApart(strip, colour));
                }
                return std::all_of(apart.begin(), apart.end(), [](int n) { return n >= kApart; });
            },
            10s);
        for (qsizetype i = 0; i < panels.size(); ++i)
            EXPECT_GE(apart.value(i), kApart) << scheme.toStdString() << " scheme on a "
                                              << (panels[i] == kDarkPanel ? "dark" : "light") << " panel";
    };
    expectReadable(QStringLiteral("dark"), { kDarkPanel });
    portal.change(kAppearance, QStringLiteral("color-scheme"), QVariant::fromValue(2u));
    expectReadable(QStringLiteral("light"), { kLightPanel });
    // No preference: the panel may be either.
    portal.change(kAppearance, QStringLiteral("color-scheme"), QVariant::fromValue(0u));
    expectReadable(QStringLiteral("no-scheme"), { kDarkPanel, kLightPanel });

    const auto ended = quillvox.terminate();
    EXPECT_FALSE(ended) << ended->toStdString();
}

} // namespace
