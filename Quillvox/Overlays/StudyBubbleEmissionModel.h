#pragma once

#include "Platform/Clock.h"

#include <QObject>
#include <QPointF>
#include <QSizeF>
#include <QtQml/qqmlregistration.h>
#include <memory>
#include <optional>

namespace Quillvox {

// The thought bubble's flight: a bead swells out of the pill, rises (or drops) a few points while
// a faint streak flares behind it, then flies to where the new thought shows. Its look at any
// moment is a pure function of the time since it started; this model steps that function about
// sixty times a second on the overlay coordinator's clock, for the StudyBubbleEmission view.
// Points are in the bubble panel's coordinates: origin top left, y downward. Main thread only.
class StudyBubbleEmissionModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the overlay coordinator")
    Q_PROPERTY(bool flying READ flying NOTIFY poseChanged)
    Q_PROPERTY(qreal beadX READ beadX NOTIFY poseChanged)
    Q_PROPERTY(qreal beadY READ beadY NOTIFY poseChanged)
    Q_PROPERTY(qreal beadScaleX READ beadScaleX NOTIFY poseChanged)
    Q_PROPERTY(qreal beadScaleY READ beadScaleY NOTIFY poseChanged)
    Q_PROPERTY(qreal tailX READ tailX NOTIFY poseChanged)
    Q_PROPERTY(qreal tailY READ tailY NOTIFY poseChanged)
    Q_PROPERTY(qreal tailScaleX READ tailScaleX NOTIFY poseChanged)
    Q_PROPERTY(qreal tailScaleY READ tailScaleY NOTIFY poseChanged)
    Q_PROPERTY(qreal tailOpacity READ tailOpacity NOTIFY poseChanged)

public:
    // The whole flight, in seconds.
    static constexpr double kDuration = 0.7;

    struct Emission {
        QPointF source; // the pill's centre
        QPointF target; // where the thought now shows
        bool up = true; // the bead first rises (true) or first drops
        Platform::MonotonicTime started {};
    };

    struct Pose {
        QPointF bead;
        QSizeF beadScale;
        QPointF tail;
        QSizeF tailScale;
        double tailOpacity = 0;
    };

    // The look at normalised time `u` (0 at the start, 1 at the end; clamped to 0…1).
    static Pose poseAt(const Emission& emission, double u);
    // The normalised time of `now`, clamped to 0…1.
    static double progress(const Emission& emission, Platform::MonotonicTime now);

    explicit StudyBubbleEmissionModel(Platform::Clock& clock, QObject* parent = nullptr);
    ~StudyBubbleEmissionModel() override;

    // Starts drawing the flight (replacing one that runs).
    void start(const Emission& emission);
    // Draws nothing any more.
    void clear();

    bool flying() const { return m_emission.has_value(); }
    const std::optional<Emission>& emission() const { return m_emission; }
    const Pose& pose() const { return m_pose; }
    // Whether frames are still being stepped (false once the bead rests at the target).
    bool stepping() const;

    qreal beadX() const { return m_pose.bead.x(); }
    qreal beadY() const { return m_pose.bead.y(); }
    qreal beadScaleX() const { return m_pose.beadScale.width(); }
    qreal beadScaleY() const { return m_pose.beadScale.height(); }
    qreal tailX() const { return m_pose.tail.x(); }
    qreal tailY() const { return m_pose.tail.y(); }
    qreal tailScaleX() const { return m_pose.tailScale.width(); }
    qreal tailScaleY() const { return m_pose.tailScale.height(); }
    qreal tailOpacity() const { return m_pose.tailOpacity; }

signals:
    void poseChanged();

private:
    void step();

    Platform::Clock& m_clock;
    std::optional<Emission> m_emission;
    Pose m_pose;
    std::unique_ptr<Platform::Timer> m_frames;
};

} // namespace Quillvox
