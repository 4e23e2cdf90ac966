#pragma once

#include <QColor>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <cstdint>
#include <optional>

namespace Family {

// The arithmetic and texts of the clay controls, kept out of QML so it can be checked exactly.
namespace ClayValues {

// Slider (title, value label, track with thumb): positions and the value it stores.
double sliderCommitValue(double proposed, double lo, double hi);
// The value to write for a proposal, or nothing when it equals what is stored.
std::optional<double> sliderWrite(double proposed, double stored, double lo, double hi);
double sliderFraction(double value, double lo, double hi);
double sliderTravel(double width);
double sliderPositionValue(double x, double width, double lo, double hi);
QString sliderLabel(double value, bool milliseconds);
QString secondsDescription(double value);

// Hold timing and hold speed.
QString timingReadout(double duration);
double holdSpeedFraction(double duration);
QString holdSpeedWord(double duration);
double holdSpeedTravel(double width);
double holdSpeedPositionValue(double x, double travel);
double holdSpeedStep(double duration, double delta);

// Shortcut key caps: Platform::KeyMap's caps (the Linux modifier names in its order, then the
// key's Linux label); none for no shortcut.
QStringList shortcutCaps(std::optional<uint32_t> modifiers, const QString& displayKey);

} // namespace ClayValues

// The same functions for QML, as the singleton `ClayValues`.
class ClayValuesObject : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(ClayValues)
    QML_SINGLETON

public:
    using QObject::QObject;

    Q_INVOKABLE double sliderWrite(double proposed, double stored, double lo, double hi) const;
    Q_INVOKABLE bool sliderWrites(double proposed, double stored, double lo, double hi) const;
    Q_INVOKABLE double sliderFraction(double value, double lo, double hi) const;
    Q_INVOKABLE double sliderTravel(double width) const;
    Q_INVOKABLE double sliderPositionValue(double x, double width, double lo, double hi) const;
    Q_INVOKABLE QString sliderLabel(double value, bool milliseconds) const;
    Q_INVOKABLE QString secondsDescription(double value) const;
    Q_INVOKABLE QString timingReadout(double duration) const;
    Q_INVOKABLE double holdSpeedFraction(double duration) const;
    Q_INVOKABLE QString holdSpeedWord(double duration) const;
    Q_INVOKABLE double holdSpeedTravel(double width) const;
    Q_INVOKABLE double holdSpeedPositionValue(double x, double travel) const;
    Q_INVOKABLE double holdSpeedStep(double duration, double delta) const;
    // A colour between `from` (t = 0) and `to` (t = 1), component by component.
    Q_INVOKABLE QColor mix(const QColor& from, const QColor& to, double t) const;
    // `shortcut` is null/undefined or an object with `modifiers` and `displayKey`.
    Q_INVOKABLE QStringList shortcutCaps(const QVariant& shortcut) const;
};

} // namespace Family
