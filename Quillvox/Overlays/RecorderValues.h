#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// The arithmetic and texts behind the recorder pill's drawing, kept in C++ so that tests check
// them exactly and the QML only draws. Times are seconds, lengths points.
namespace RecorderValues {

// The elapsed time as whole minutes and seconds ("1:15" for 75.9 s, "10:00" for 600 s). A value
// that is negative or not a number shows as "0:00".
QString elapsedText(double seconds);

// The pill's vertical centre from the top of the recorder panel: 25 in the resting frame (60 pt
// tall or less); in the expanded frame 28 inside the edge nearest the pill.
double pillY(double panelHeight, bool opensUp);
// The transcript bubble's centre, 66.8 beyond the pill on the side it opens to.
double bubbleY(double panelHeight, bool opensUp);

// The bubble's hinge at progress p (0 closed, 1 open): an opening starts at a quarter of its
// opacity, a closing simply fades; it folds by 82° while opening and 72° while closing, about
// the edge nearest the pill, and never turns while a recording is cancelled.
double hingeOpacity(double progress, bool opening, bool cancelling);
double hingeAngle(double progress, bool up, bool opening, bool cancelling);

// The idle wave's phase t seconds into a hover: up to π and back within 1.2 s, then still.
double hoverPhase(double t);

// The sheen that sweeps the idle pill once, t seconds into its one-second sweep.
double sheenOffset(double t);
double sheenOpacity(double t);

// One smoothing step of the level wave: the energy rises towards the level in about 0.14 s and
// falls in about 0.36 s; a level outside 0…1 is clamped, one that is not a number counts as 0,
// and a frame gap longer than 0.05 s moves it no further than a 0.05 s step would.
double waveEnergy(double energy, double level, double dt);
// The wave's height for an energy: 0.2 in silence, 5.8 at full level.
double waveAmplitude(double energy);

// The receipt's words as shown: a paste that was only sent reads as pasted.
QString receiptText(const QString& receipt);

} // namespace RecorderValues

// The same for QML, as the singleton `RecorderValues`.
class RecorderValuesObject : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(RecorderValues)
    QML_SINGLETON

public:
    using QObject::QObject;

    Q_INVOKABLE QString elapsedText(double seconds) const { return RecorderValues::elapsedText(seconds); }
    Q_INVOKABLE double pillY(double height, bool up) const { return RecorderValues::pillY(height, up); }
    Q_INVOKABLE double bubbleY(double height, bool up) const { return RecorderValues::bubbleY(height, up); }
    Q_INVOKABLE double hingeOpacity(double p, bool opening, bool cancelling) const
    {
        return RecorderValues::hingeOpacity(p, opening, cancelling);
    }
    Q_INVOKABLE double hingeAngle(double p, bool up, bool opening, bool cancelling) const
    {
        return RecorderValues::hingeAngle(p, up, opening, cancelling);
    }
    Q_INVOKABLE double hoverPhase(double t) const { return RecorderValues::hoverPhase(t); }
    Q_INVOKABLE double sheenOffset(double t) const { return RecorderValues::sheenOffset(t); }
    Q_INVOKABLE double sheenOpacity(double t) const { return RecorderValues::sheenOpacity(t); }
    Q_INVOKABLE QString receiptText(const QString& receipt) const
    {
        return RecorderValues::receiptText(receipt);
    }
};
