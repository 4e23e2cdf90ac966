#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace Family {

// How far the hold ring has filled, 0 to 1. The wheel's owner feeds it the hold monitor's
// progress; the ring view redraws on each change. Main thread.
class WheelRingState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The ring's state belongs to the wheel's owner")
    Q_PROPERTY(double progress READ progress NOTIFY progressChanged)

public:
    using QObject::QObject;

    double progress() const { return m_progress; }
    // Clamps into 0…1 (NaN counts as full) and tells observers only of a real change.
    void update(double progress);

signals:
    void progressChanged();

private:
    double m_progress = 0;
};

} // namespace Family
