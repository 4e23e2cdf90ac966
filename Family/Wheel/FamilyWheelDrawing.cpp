#include "Family/Wheel/FamilyWheelDrawing.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace Family::FamilyWheelDrawing {

using Region = FamilyWheelPolicy::Region;

QString label(FamilyWheelAction action)
{
    switch (action) {
    case FamilyWheelAction::voice:
        return QStringLiteral("Record note");
    case FamilyWheelAction::stop:
        return QStringLiteral("Stop recording");
    case FamilyWheelAction::recents:
        return QStringLiteral("Recent notes");
    case FamilyWheelAction::clipboard:
        return QStringLiteral("Clipboard");
    case FamilyWheelAction::screenshot:
        return QStringLiteral("Capture screen");
    case FamilyWheelAction::settings:
        return QStringLiteral("Settings");
    case FamilyWheelAction::reactions:
        return QStringLiteral("Reactions");
    case FamilyWheelAction::cancel:
        break;
    }
    return QStringLiteral("Cancel");
}

Region petalRegion(int petal)
{
    static constexpr Region regions[] = { Region::north, Region::east, Region::south, Region::west };
    return regions[std::clamp(petal, 0, 3)];
}

double petalAngle(int petal)
{
    return std::clamp(petal, 0, 3) * std::numbers::pi / 2 - std::numbers::pi / 2;
}

QPointF rimAnchor(int petal)
{
    const double angle = petalAngle(petal);
    const double reach = 0.5 - 7.0 / kDesignDiameter;
    return { 0.5 + std::cos(angle) * reach, 0.5 + std::sin(angle) * reach };
}

double petalGlyphSize(double diameter)
{
    return 24 * diameter / kDesignDiameter;
}

double hubGlyphSize(double diameter)
{
    return petalGlyphSize(diameter) * 1.05;
}

QPointF tipOffset(Region region, double diameter)
{
    const double c = diameter / 2 + 28;
    switch (region) {
    case Region::north:
        return { 0, -c };
    case Region::east:
        return { c + 35, 0 };
    case Region::west:
        return { -(c + 25), 0 };
    case Region::settingsCog:
        return { -0.46 * diameter, 0.46 * diameter + 34 };
    case Region::center:
    case Region::south:
    case Region::outside:
        break;
    }
    return { 0, c };
}

bool tooltipSuppressed(bool chooserVisible, FamilyWheelAction action)
{
    return chooserVisible && (action == FamilyWheelAction::clipboard || action == FamilyWheelAction::recents);
}

namespace {

struct Corner {
    QPointF side; // on the petal's straight side
    QPointF fillet; // the centre of the rounded corner
    QPointF arc; // on the inner or outer arc
};

// Angles of points as seen from a centre, y growing downward (clockwise on screen).
double angleOf(QPointF point, QPointF centre)
{
    return std::atan2(point.y() - centre.y(), point.x() - centre.x());
}

// An arc about `centre` from the current point at `from` to `to`. `increasing` sweeps through
// growing angles, which on a screen whose y grows downward is clockwise.
void arc(QPainterPath& path, QPointF centre, double radius, QPointF from, QPointF to, bool increasing)
{
    if (radius <= 0) {
        path.lineTo(to);
        return;
    }
    const double start = angleOf(from, centre);
    double sweep = angleOf(to, centre) - start;
    const double turn = 2 * std::numbers::pi;
    if (increasing)
        sweep = std::fmod(std::fmod(sweep, turn) + turn, turn);
    else
        sweep = -std::fmod(std::fmod(-sweep, turn) + turn, turn);
    // Rounding must not turn an empty sweep into a whole circle.
    if (std::abs(sweep) > turn - 1e-9)
        sweep = 0;
    // Qt measures angles in degrees, counter-clockwise on screen.
    const double degrees = 180 / std::numbers::pi;
    path.arcTo(QRectF(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius), -start * degrees,
        -sweep * degrees);
}

} // namespace

QPainterPath petalPath(const QRectF& rect, double angle, double hubRadius)
{
    const double s = std::min(rect.width(), rect.height());
    const double v = s / kDesignDiameter;
    const QPointF c = rect.center();
    const double inner = hubRadius + 6 * v;
    const double outer = s / 2 - 7 * v;
    const double gap = 3 * v;
    // A hub that reaches the rim leaves no room for a petal.
    if (!(outer > inner))
        return {};
    // A petal narrower than two fillets gets smaller fillets; it never gets negative ones.
    const double fillet = std::max(std::min((outer - inner) / 2 - 0.5, 12 * v), 0.0);

    auto corner = [&](double phi, double sigma, double radius, bool onOuterArc) {
        const double p = onOuterArc ? radius - fillet : radius + fillet;
        const double e = fillet + gap;
        const double q = std::sqrt(std::max(p * p - e * e, 0.0));
        const QPointF a(std::cos(phi), std::sin(phi));
        const QPointF n = sigma * QPointF(std::sin(phi), -std::cos(phi));
        Corner k;
        k.side = c + q * a + gap * n;
        k.fillet = c + q * a + e * n;
        k.arc = p != 0 ? c + (k.fillet - c) * (radius / p) : k.fillet;
        return k;
    };

    const double phi0 = angle - std::numbers::pi / 4;
    const double phi1 = angle + std::numbers::pi / 4;
    const Corner k0 = corner(phi0, -1, inner, false);
    const Corner k1 = corner(phi0, -1, outer, true);
    const Corner k2 = corner(phi1, 1, outer, true);
    const Corner k3 = corner(phi1, 1, inner, false);

    QPainterPath path;
    path.moveTo(k0.side);
    path.lineTo(k1.side);
    arc(path, k1.fillet, fillet, k1.side, k1.arc, true);
    arc(path, c, outer, k1.arc, k2.arc, true);
    arc(path, k2.fillet, fillet, k2.arc, k2.side, true);
    path.lineTo(k3.side);
    arc(path, k3.fillet, fillet, k3.side, k3.arc, true);
    arc(path, c, inner, k3.arc, k0.arc, false);
    arc(path, k0.fillet, fillet, k0.arc, k0.side, true);
    path.closeSubpath();
    return path;
}

} // namespace Family::FamilyWheelDrawing
