#include "Quillvox/Overlays/StudyBubbleEmissionModel.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace Quillvox {

namespace {

struct Key {
    double u;
    double dx; // 0 at the source, 1 at the target
    double dy; // points along the first movement (0 and 1 as dx at the last key)
    double scaleX;
    double scaleY;
};

// The flight's keyframes. The last one stands at the target.
constexpr std::array<Key, 5> kKeys { {
    { 0, 0, 0, 0.38, 0.22 },
    { 0.34, 0, 5, 0.92, 0.82 },
    { 0.5, 0, 7, 1.0, 1.08 },
    { 0.67, 0, 7, 1.02, 1.0 },
    { 1, 1, 0, 1.0, 1.0 },
} };

double mix(double a, double b, double e)
{
    return a + (b - a) * e;
}

} // namespace

StudyBubbleEmissionModel::Pose StudyBubbleEmissionModel::poseAt(const Emission& emission, double u)
{
    u = std::isfinite(u) ? std::clamp(u, 0.0, 1.0) : 0.0;
    const double d = emission.up ? -1 : 1;
    size_t k = 0;
    while (k + 2 < kKeys.size() && u >= kKeys[k + 1].u)
        ++k;
    const Key& from = kKeys[k];
    const Key& to = kKeys[k + 1];
    const double s = std::clamp((u - from.u) / (to.u - from.u), 0.0, 1.0);
    const double e = s * s * (3 - 2 * s);

    // A key's point: the source moved along d, or the target for the last key.
    auto point = [&](const Key& key) {
        if (key.dx >= 1)
            return emission.target;
        return QPointF(emission.source.x(), emission.source.y() + key.dy * d);
    };
    const QPointF a = point(from);
    const QPointF b = point(to);

    Pose pose;
    pose.bead = QPointF(mix(a.x(), b.x(), e), mix(a.y(), b.y(), e));
    pose.beadScale = QSizeF(mix(from.scaleX, to.scaleX, e), mix(from.scaleY, to.scaleY, e));
    pose.tail = QPointF(emission.source.x(), emission.source.y() - 5 * d);
    pose.tailScale = QSizeF(u < 0.58 ? 1.0 : std::max(0.0, 1 - (u - 0.58) / 0.12), std::min(1.0, u / 0.36));
    pose.tailOpacity = u < 0.7 ? 0.45 * std::sin(std::numbers::pi * u / 0.7) : 0;
    return pose;
}

double StudyBubbleEmissionModel::progress(const Emission& emission, Platform::MonotonicTime now)
{
    return std::clamp(Platform::Clock::seconds(now - emission.started) / kDuration, 0.0, 1.0);
}

StudyBubbleEmissionModel::StudyBubbleEmissionModel(Platform::Clock& clock, QObject* parent)
    : QObject(parent)
    , m_clock(clock)
{
}

StudyBubbleEmissionModel::~StudyBubbleEmissionModel() = default;

void StudyBubbleEmissionModel::start(const Emission& emission)
{
    m_emission = emission;
    m_frames = m_clock.repeating(Platform::Clock::fromSeconds(1.0 / 60), [this] { step(); });
    step();
}

void StudyBubbleEmissionModel::clear()
{
    m_frames.reset();
    if (!m_emission)
        return;
    m_emission.reset();
    m_pose = Pose();
    emit poseChanged();
}

bool StudyBubbleEmissionModel::stepping() const
{
    return m_frames && m_frames->isActive();
}

void StudyBubbleEmissionModel::step()
{
    if (!m_emission)
        return;
    const double u = progress(*m_emission, m_clock.monotonicNow());
    m_pose = poseAt(*m_emission, u);
    // At the end the bead rests at the target until the panel goes: nothing moves any more.
    if (u >= 1 && m_frames)
        m_frames->stop();
    emit poseChanged();
}

} // namespace Quillvox
