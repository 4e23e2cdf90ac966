#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

// The frame clock of the recorder's level wave: while running it steps at most 60 times a
// second, smoothing the input level into the wave's height and advancing its phase; stopped, it
// costs nothing. Each step is one redraw of the wave and nothing else: a level that changes
// between two steps is only read at the next.
class RecorderWaveDriver : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double level READ level WRITE setLevel NOTIFY levelChanged)
    Q_PROPERTY(bool running READ running WRITE setRunning NOTIFY runningChanged)
    Q_PROPERTY(bool reduceMotion READ reduceMotion WRITE setReduceMotion NOTIFY frameChanged)
    Q_PROPERTY(double energy READ energy NOTIFY frameChanged)
    Q_PROPERTY(double amplitude READ amplitude NOTIFY frameChanged)
    Q_PROPERTY(double phase READ phase NOTIFY frameChanged)
    Q_PROPERTY(int frames READ frames NOTIFY frameChanged)

public:
    // The shortest time between two frames: 1/60 s, rounded up to whole milliseconds.
    static constexpr int kFrameMs = 17;

    explicit RecorderWaveDriver(QObject* parent = nullptr);

    double level() const { return m_level; }
    void setLevel(double level);
    bool running() const { return m_running; }
    void setRunning(bool running);
    bool reduceMotion() const { return m_reduceMotion; }
    void setReduceMotion(bool reduce);

    double energy() const { return m_energy; }
    double amplitude() const;
    double phase() const { return m_phase; }
    // Frames stepped since creation.
    int frames() const { return m_frames; }

    // One frame at `seconds` since the reference date (1 January 2001).
    void step(double seconds);

signals:
    void levelChanged();
    void runningChanged();
    void frameChanged();

private:
    void tick();

    double m_level = 0;
    bool m_running = false;
    bool m_reduceMotion = false;
    double m_energy = 0;
    double m_phase = 0;
    double m_updated = -1;
    int m_frames = 0;
    QTimer m_timer;
};
