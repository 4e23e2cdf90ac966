/*
 * Prepares the state a test starts from and gives the same fakes to whatever is built on it. The
 * constructor sets up a known desktop picture, a sound, a granted permission and a pictures
 * folder. The two service bundles are put together from those members, and the model is built from
 * the first. After a capture, the clipboard's picture can be compared with the matching part of
 * the desktop.
 */
#include "SnaprillFixture.h"

namespace {

// These tests show panels: they draw off screen, so that nothing they show can land in the
// screenshots of the desktop suites running beside them. Set before the application is made.
const bool drawsOffScreen = [] {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    return true;
}();

// The colours repeat every 256 pixels both ways: (300, 10) and (44, 10) are both red 44, green 10,
// blue 182.
QImage pattern(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x)
            line[x] = qRgb(x % 256, y % 256, (x * 7 + y * 13) % 256);
    }
    return image;
}

} // namespace

// Both settings stores take their path from dir, so dir must stay declared before them in the
// class.
SnaprillFixture::SnaprillFixture()
    : defaults(QStringLiteral("dev.larkwen.snaprill"), dir.path())
    , familyDefaults(QString::fromLatin1(Platform::TypedSettings::kFamilySuite), dir.path())
{
    Q_UNUSED(drawsOffScreen);
    permissions.accessibilityTrusted = true;
    screens.desktop = pattern(QSize(1440, 900));
    sounds.available.insert(QStringLiteral("capture"), 0.15);
    workspace.ownPid = 4242;
    dialogs.pictures = dir.file(QStringLiteral("Pictures"));
}

SnaprillFixture::~SnaprillFixture() = default;

Snaprill::Model::Services SnaprillFixture::modelServices()
{
    return { clock, defaults, familyDefaults, notifier, permissions, screens, loginItems, &dialogs, nullptr };
}

Snaprill::MouseEngine::Services SnaprillFixture::engineServices()
{
    return { clock, events, input, screens, pasteboard, sounds, familyDefaults, panels, &display, workspace,
        accessibility };
}

// Made on the first call, so a test can still change the fakes before that; later calls return the
// same model.
Snaprill::Model& SnaprillFixture::model()
{
    if (!m_model)
        m_model = std::make_unique<Snaprill::Model>(modelServices());
    return *m_model;
}

QImage SnaprillFixture::clipboardImage() const
{
    const auto items = pasteboard.items();
    if (items.empty() || items.front().representations.empty())
        return {};
    // Only the first representation of the first item counts: a PNG offered second gives a null
    // image.
    const auto& [type, data] = items.front().representations.front();
    if (type != QStringLiteral("public.png"))
        return {};
    return QImage::fromData(data, "PNG");
}

QImage SnaprillFixture::desktopPart(const QRect& pixels) const
{
    return screens.desktop.copy(pixels);
}
