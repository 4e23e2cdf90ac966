#pragma once

#include "StashwellApp/PasteTarget.h"

#include <QObject>
#include <functional>
#include <memory>
#include <optional>

namespace Platform {
class Accessibility;
class SerialQueue;
class Workspace;
} // namespace Platform

namespace Stashwell {

// Where the chooser pastes, and the reading of other programs' fields that finding it takes.
// The program in front is known at once; what its field is, the program answers on the
// accessibility queue (or at once where the ports answer without waiting), and the answer joins
// unless another target was taken meanwhile.
// Main thread only, except the reads on the queue.
class PasteTargets : public QObject {
public:
    // `queue`: where other programs are asked; null where the ports answer without waiting.
    PasteTargets(Platform::Workspace& workspace, Platform::Accessibility& accessibility,
        std::shared_ptr<Platform::SerialQueue> queue);

    // Takes the paste target of a press, the shortcut or another program's wheel: the program
    // (`pid`, or the one in front) at once, its focused field off the main thread.
    void take(std::optional<qint64> pid = std::nullopt);
    // The target becomes `target` as it is; a field still being read for the one before may
    // still join it when it is of the same program.
    void assign(std::optional<PasteTarget> target) { m_target = std::move(target); }
    // After a paste from the latched chooser, the next choice goes where the user is then.
    void refreshFrom(const std::optional<PasteTarget>& stored);
    const std::optional<PasteTarget>& current() const { return m_target; }

    // Reads the focused field of `target`'s program; `join` runs on the main thread with the
    // answer.
    void readFocusThen(PasteTarget target, std::function<void(PasteTarget)> join);
    // The program in front now, or, while this one is, the program chosen before if its field is
    // still the one; `then` runs on the main thread unless this object is gone.
    void refreshThen(
        const std::optional<PasteTarget>& stored, std::function<void(std::optional<PasteTarget>)> then);

private:
    std::optional<PasteTarget> refreshed(const std::optional<PasteTarget>& stored);

    Platform::Workspace& m_workspace;
    Platform::Accessibility& m_accessibility;
    std::shared_ptr<Platform::SerialQueue> m_queue;
    std::optional<PasteTarget> m_target;
    quint64 m_generation = 0;
};

} // namespace Stashwell
