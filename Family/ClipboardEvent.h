#pragma once

#include <QPointF>
#include <QString>
#include <QUuid>
#include <cstdint>
#include <optional>

namespace Family {

// The step of a cross-program chooser session as the rendering program sees it.
enum class ClipboardPhase { prepare, move, release, cancel };

QString toString(ClipboardPhase phase);
std::optional<ClipboardPhase> clipboardPhaseFromString(const QString& text);

// One step handed to the program that renders a chooser for another program's wheel.
struct ClipboardEvent {
    ClipboardEvent(ClipboardPhase phase, QUuid session, QPointF point, std::int32_t targetPID,
        bool reactionPreview = false)
        : reactionPreview(reactionPreview)
        , m_phase(phase)
        , m_session(session)
        , m_point(point)
        , m_targetPID(targetPID)
    {
    }

    bool reactionPreview = false;

    ClipboardPhase phase() const { return m_phase; }
    QUuid session() const { return m_session; }
    QPointF point() const { return m_point; }
    std::int32_t targetPID() const { return m_targetPID; }

    bool operator==(const ClipboardEvent&) const = default;

private:
    ClipboardPhase m_phase;
    QUuid m_session;
    QPointF m_point;
    std::int32_t m_targetPID;
};

} // namespace Family
