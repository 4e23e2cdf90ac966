/*
 * Holds the arithmetic and wording behind a slider and a hold-speed control, apart from any view.
 * Free functions turn pointer positions into values, values into fractions and labels, and
 * proposed values into ones fit to store. ClayValuesObject passes its calls on to them, adapting
 * optionals and variants to what QML can handle; only its colour mixing is worked out in the
 * object itself. Nothing here keeps state, so calls may come in any order.
 */
#include "Family/Clay/ClayValues.h"

#include "Platform/KeyMap.h"

#include <QJSValue>
#include <algorithm>
#include <cmath>
#include <limits>

namespace Family::ClayValues {

namespace {

// Clamped to 0…1, with a negative or undefined quotient counting as 0.
double unitClamp(double q)
{
    // Written as a negated test because every comparison with NaN is false; `q <= 0` would let NaN
    // through.
    if (!(q > 0))
        return 0;
    return std::min(q, 1.0);
}

// The nearest whole number, halves away from zero, when it fits a signed 64-bit integer.
std::optional<long long> wholeNumber(double value)
{
    const double rounded = std::round(value);
    // The limit sits just under 2^63, about 9.22e18, since casting a double outside the range of
    // the integer type is undefined.
    if (!std::isfinite(rounded) || rounded >= 9.2e18 || rounded <= -9.2e18)
        return std::nullopt;
    return static_cast<long long>(rounded);
}

QString wholeText(double value)
{
    const auto number = wholeNumber(value);
    // A value no clock could hold still leaves the window usable: it just reads as a dash.
    return number ? QString::number(*number) : QStringLiteral("–");
}

constexpr double kHoldShortest = 0.3;
constexpr double kHoldLongest = 1.2;
constexpr double kHoldSpan = 0.9;

} // namespace

// Rounds to hundredths, then holds the result within the bounds: 0.347 becomes 0.35. The bounds
// themselves are not rounded, so with `lo` at 0.125 a proposed 0.12 gives 0.125. The negated test
// turns NaN into `lo`, and if the bounds are crossed `hi` wins.
double sliderCommitValue(double proposed, double lo, double hi)
{
    double r = std::round(proposed * 100) / 100;
    if (!(r >= lo))
        r = lo;
    if (!(r < hi))
        r = hi;
    return r;
}

// Compares after rounding, so with 0.35 stored a drag to 0.352 writes nothing.
std::optional<double> sliderWrite(double proposed, double stored, double lo, double hi)
{
    const double r = sliderCommitValue(proposed, lo, hi);
    if (r == stored)
        return std::nullopt;
    return r;
}

// With `lo` equal to `hi`, a value at them gives 0/0 and reads as 0, while a larger one gives
// infinity and reads as 1.
double sliderFraction(double value, double lo, double hi)
{
    return unitClamp((value - lo) / (hi - lo));
}

double sliderTravel(double width)
{
    return std::max(width - 28, 1.0);
}

// Takes 14 off the left and 28 off the width, the same travel as `sliderTravel`. At width 128, x =
// 64 gives 50 / 100, the middle of the range. A travel below 1 is not divided by, which matches
// that function's floor of 1 and avoids zero or negative divisors.
double sliderPositionValue(double x, double width, double lo, double hi)
{
    const double a = width - 28;
    double q = x - 14;
    if (a >= 1)
        q /= a;
    return lo + unitClamp(q) * (hi - lo);
}

QString sliderLabel(double value, bool milliseconds)
{
    if (milliseconds)
        return wholeText(value * 1000) + QStringLiteral(" ms");
    return QString::asprintf("%.2f s", value);
}

QString secondsDescription(double value)
{
    return QString::asprintf("%.2f seconds", value);
}

// Shows one third and two thirds of the duration, each rounded by itself: 0.5 reads "167 + 333
// ms".
QString timingReadout(double duration)
{
    return wholeText(duration / 3 * 1000) + QStringLiteral(" + ") + wholeText(2 * duration / 3 * 1000)
        + QStringLiteral(" ms");
}

double holdSpeedFraction(double duration)
{
    return unitClamp((duration - kHoldShortest) / kHoldSpan);
}

// The cut-offs themselves count as "Balanced", which runs from about 0.606 to 0.894 seconds.
QString holdSpeedWord(double duration)
{
    const double p = holdSpeedFraction(duration);
    if (p < 0.34)
        return QStringLiteral("Quick");
    if (p > 0.66)
        return QStringLiteral("Steady");
    return QStringLiteral("Balanced");
}

double holdSpeedTravel(double width)
{
    return std::max(width - 24, 1.0);
}

// Expects `travel` from `holdSpeedTravel`, whose 24 is this 12 at both ends. With a travel of 100,
// x = 62 gives 0.3 + 0.5 * 0.9 = 0.75.
double holdSpeedPositionValue(double x, double travel)
{
    const double q = unitClamp((x - 12) / travel);
    // 0.3 + 0.9 is a hair above 1.2 in binary; the far end must store the longest hold exactly.
    if (q >= 1)
        return kHoldLongest;
    return kHoldShortest + q * kHoldSpan;
}

// Stops at the ends: 1.15 plus 0.1 gives 1.2. A NaN sum falls back to the shortest hold.
double holdSpeedStep(double duration, double delta)
{
    const double next = duration + delta;
    if (!(next > kHoldShortest))
        return kHoldShortest;
    return std::min(next, kHoldLongest);
}

QStringList shortcutCaps(std::optional<uint32_t> modifiers, const QString& displayKey)
{
    if (!modifiers)
        return {};
    // The same caps, in the same order and with the same key names, as every other place that
    // shows a shortcut.
    return Platform::KeyMap::keyCaps(*modifiers, displayKey);
}

} // namespace Family::ClayValues

namespace Family {

// When there is nothing to write, QML gets `stored` back; `sliderWrites` gives the same decision
// as a bool.
double ClayValuesObject::sliderWrite(double proposed, double stored, double lo, double hi) const
{
    return ClayValues::sliderWrite(proposed, stored, lo, hi).value_or(stored);
}

bool ClayValuesObject::sliderWrites(double proposed, double stored, double lo, double hi) const
{
    return ClayValues::sliderWrite(proposed, stored, lo, hi).has_value();
}

double ClayValuesObject::sliderFraction(double value, double lo, double hi) const
{
    return ClayValues::sliderFraction(value, lo, hi);
}

double ClayValuesObject::sliderTravel(double width) const
{
    return ClayValues::sliderTravel(width);
}

double ClayValuesObject::sliderPositionValue(double x, double width, double lo, double hi) const
{
    return ClayValues::sliderPositionValue(x, width, lo, hi);
}

QString ClayValuesObject::sliderLabel(double value, bool milliseconds) const
{
    return ClayValues::sliderLabel(value, milliseconds);
}

QString ClayValuesObject::secondsDescription(double value) const
{
    return ClayValues::secondsDescription(value);
}

QString ClayValuesObject::timingReadout(double duration) const
{
    return ClayValues::timingReadout(duration);
}

double ClayValuesObject::holdSpeedFraction(double duration) const
{
    return ClayValues::holdSpeedFraction(duration);
}

QString ClayValuesObject::holdSpeedWord(double duration) const
{
    return ClayValues::holdSpeedWord(duration);
}

double ClayValuesObject::holdSpeedTravel(double width) const
{
    return ClayValues::holdSpeedTravel(width);
}

double ClayValuesObject::holdSpeedPositionValue(double x, double travel) const
{
    return ClayValues::holdSpeedPositionValue(x, travel);
}

double ClayValuesObject::holdSpeedStep(double duration, double delta) const
{
    return ClayValues::holdSpeedStep(duration, delta);
}

// Blends each channel in a straight line, alpha included and not premultiplied; `t` outside 0 to 1
// gives an end colour.
QColor ClayValuesObject::mix(const QColor& from, const QColor& to, double t) const
{
    const double k = std::clamp(t, 0.0, 1.0);
    auto blend = [k](float a, float b) { return a + (b - a) * float(k); };
    return QColor::fromRgbF(blend(from.redF(), to.redF()), blend(from.greenF(), to.greenF()),
        blend(from.blueF(), to.blueF()), blend(from.alphaF(), to.alphaF()));
}

QStringList ClayValuesObject::shortcutCaps(const QVariant& shortcut) const
{
    QVariant value = shortcut;
    // A JavaScript object may arrive wrapped in a QJSValue; unwrapping it lets both forms be read
    // as one map.
    if (value.userType() == qMetaTypeId<QJSValue>())
        value = value.value<QJSValue>().toVariant();
    const QVariantMap map = value.toMap();
    if (map.isEmpty())
        return {};
    // A map without `modifiers` passes 0, which counts as a present value, so caps for the key
    // alone are still requested.
    return ClayValues::shortcutCaps(
        map.value(QStringLiteral("modifiers")).toUInt(), map.value(QStringLiteral("displayKey")).toString());
}

} // namespace Family
