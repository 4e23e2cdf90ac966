// The dictation program's panel icon as a status area that paints icons as they are shows it,
// on a dark and on a light panel, while the desktop's colour scheme says dark, light or nothing.
// Each panel's picture lands in the test output folder.
#include "DesktopUserFixture.h"
#include "Family/StatusIconInk.h"
#include "QuillvoxProcessFixture.h"
#include "support/PortalUnderTest.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QPainter>

using namespace std::chrono_literals;

namespace {

const QString kAppearance = QStringLiteral("org.freedesktop.appearance");
const QColor kDarkPanel = Family::StatusIconInk::kDarkPanel;
const QColor kLightPanel = Family::StatusIconInk::kLightPanel;
constexpr int kPanelHeight = 28;
constexpr int kIconHeight = 22; // what panels of that height give an icon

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

// The least contrast against `panel` of the icon's opaque pixels (its strokes), as the panel
// shows them; 0 when it has too few to be made out.
double leastContrast(const QImage& icon, const QColor& panel)
{
    const QImage argb = icon.convertToFormat(QImage::Format_ARGB32);
    double least = 21;
    int solid = 0;
    for (int y = 0; y < argb.height(); ++y) {
        for (int x = 0; x < argb.width(); ++x) {
            const QRgb pixel = argb.pixel(x, y);
            if (qAlpha(pixel) < 255)
                continue;
            ++solid;
            least = std::min(least, Family::StatusIconInk::contrast(QColor(pixel), panel));
        }
    }
    return solid >= 20 ? least : 0;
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

    // Waits until the icon the program sends reads on each of `panels` (3:1 at least); keeps the
    // last pictures either way.
    const auto expectReadable = [&](const QString& scheme, const QList<QColor>& panels) {
        QList<double> contrasts;
        TestSupport::waitUntil(
            [&] {
                const QImage icon = statusArea.iconOf(quillvox.pid());
                contrasts.clear();
                for (const QColor& colour : panels) {
                    keep(panelWith(icon, colour),
                        scheme + QStringLiteral("-on-") + (colour == kDarkPanel ? "dark" : "light"));
                    contrasts.append(icon.isNull() ? 0 : leastContrast(icon, colour));
                }
                return std::all_of(contrasts.begin(), contrasts.end(),
                    [](double c) { return c >= Family::StatusIconInk::kLeastContrast; });
            },
            10s);
        for (qsizetype i = 0; i < panels.size(); ++i)
            EXPECT_GE(contrasts.value(i), Family::StatusIconInk::kLeastContrast)
                << scheme.toStdString() << " scheme on a " << (panels[i] == kDarkPanel ? "dark" : "light")
                << " panel";
    };
    // Whatever the scheme, the panel may be dark or light (a dark top bar over light windows).
    expectReadable(QStringLiteral("dark"), { kDarkPanel, kLightPanel });
    portal.change(kAppearance, QStringLiteral("color-scheme"), QVariant::fromValue(2u));
    expectReadable(QStringLiteral("light"), { kDarkPanel, kLightPanel });
    // No preference: the panel may be either.
    portal.change(kAppearance, QStringLiteral("color-scheme"), QVariant::fromValue(0u));
    expectReadable(QStringLiteral("no-scheme"), { kDarkPanel, kLightPanel });

    const auto ended = quillvox.terminate();
    EXPECT_FALSE(ended) << ended->toStdString();
}

} // namespace
