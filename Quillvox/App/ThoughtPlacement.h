#pragma once

#include "Quillvox/Services/Insertion/TextInsertionService.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QUuid>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class SettingsStore;
class SpeechLatencyTrace;

namespace Platform {
class Clock;
class Pasteboard;
class Timer;
class Workspace;
} // namespace Platform

namespace Quillvox {

class AppModel;
class HistoryPlaybackController;
class ThoughtStore;
struct Thought;

// Where a dictation's text goes: the field focused when its capture started and the one focused
// at its stop, each found off the main thread; the copy on stop; the finishing sign while the
// text is transcribed; the automatic paste and its receipt; and the placement of a thought the
// user clicks in the panels. The looks at the field and the finished thoughts take turns, each
// after the paste under way; a text ready while a dictation records is placed, and its receipt
// given, once that recording has ended. Main thread only.
class ThoughtPlacement : public QObject {
public:
    struct Environment {
        AppModel& model;
        SettingsStore& settings;
        ThoughtStore& store;
        TextInsertionService& insertion;
        Platform::Pasteboard& pasteboard;
        Platform::Workspace& workspace;
        Platform::Clock& clock;
        SpeechLatencyTrace& latency;
        HistoryPlaybackController& playback;
    };

    // The program outside this one that was last in front, where a clicked thought goes.
    std::function<std::optional<qint64>()> lastExternalApplication = [] { return std::nullopt; };

    ThoughtPlacement(Environment environment, QObject* parent = nullptr);
    ~ThoughtPlacement() override;

    // The recording coordinator's steps.
    void captureStarted();
    // A stop was asked for: the field focused now wins over the one from the start.
    void stopping();
    // The recording under way is thrown away.
    void forgetCaptureTarget();
    void thoughtSaved(const Thought& thought);
    void thoughtDiscarded(const QUuid& id);
    void thoughtReady(const Thought& thought);

    // A thought the user chose in the panels: into the program they came from.
    void insert(const Thought& thought);
    void performInsertion(const Thought& thought);

    // The field the recording under way is to be pasted into, as far as it has been found.
    std::optional<TextInsertionService::Target> capturePasteTarget() const
    {
        return m_capturePasteTarget ? m_capturePasteTarget->target() : std::nullopt;
    }
    QList<QUuid> pasteTargetIDs() const { return m_pasteTargets.keys(); }
    QList<QUuid> clipboardAtStopIDs() const { return m_clipboardAtStop.keys(); }

private:
    // Where one dictation's text goes; a placement whose reads are still out waits for them.
    struct PasteTarget {
        std::optional<TextInsertionService::Target> atStart;
        std::optional<TextInsertionService::Target> atStop;
        int reading = 0;
        std::function<void()> whenRead;
        std::optional<TextInsertionService::Target> target() const { return atStop ? atStop : atStart; }
    };
    // A look at the field, or a finished thought's copy, paste and receipt.
    struct Step {
        bool completes = false;
        std::function<void()> run;
    };
    void readPasteTarget(const std::shared_ptr<PasteTarget>& into, bool atStop);
    // Completes the thought in its turn.
    void finishThought(const Thought& thought, const std::optional<TextInsertionService::Target>& target,
        const std::optional<qint64>& stamp, bool justRead);
    void completeThought(const Thought& thought, const std::optional<TextInsertionService::Target>& target,
        const std::optional<qint64>& stamp, bool justRead);
    void enqueue(Step step);
    void runSteps();
    void placeAutomatically(
        const Thought& thought, const TextInsertionService::Target& target, bool justRead);
    void cancelFinishingTask();
    // Marks or clears a thought as being placed into another program.
    void setAutoPlacing(const QUuid& id, bool placing);
    bool isActive() const;

    Environment m_env;
    std::shared_ptr<PasteTarget> m_capturePasteTarget;
    QHash<QUuid, std::shared_ptr<PasteTarget>> m_pasteTargets;
    QHash<QUuid, qint64> m_clipboardAtStop;
    std::unique_ptr<Platform::Timer> m_finishingTask;
    // The short waits of manual placements for their program to come to the front.
    std::vector<std::unique_ptr<Platform::Timer>> m_insertionDelays;
    // Looks and completions not yet run, in the order they were asked for.
    std::deque<Step> m_steps;
};

} // namespace Quillvox
