#pragma once

#include "Platform/Generation.h"
#include "StashwellApp/AppServices.h"
#include "StashwellApp/ClipChooserMode.h"
#include "StashwellApp/PasteTarget.h"
#include "StashwellCore/ClipSnapshot.h"
#include "StashwellCore/ReactionGIFProvider.h"

#include <QObject>
#include <QString>
#include <QUuid>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class ClipAppModel;
class ClipStore;
class PasteDispatcher;
class ReactionController;
struct ReactionGIF;

namespace Platform {
class SerialQueue;
} // namespace Platform

namespace Stashwell {

class PasteTargets;

// A choice in the chooser, from the click or key to the paste's outcome: the clip is loaded (a
// stored GIF downloaded again), written to the pasteboard and pasted into the chooser's target,
// and the outcome shown on the status line and the row. Only the newest choice acts: each takes
// a new generation, and `cancel` moves it on too.
// Main thread only.
class PasteFlow : public QObject {
public:
    // What a choice asks of the chooser and the reactions.
    struct Links {
        // The chooser gives up the keyboard, so that the paste's keys reach the target.
        std::function<void()> resignChooserKey = [] {};
        // Closes the held chooser (and whatever the hold showed) as its choice goes out.
        std::function<void()> dismiss = [] {};
        // A held choice that did not reach its target: the chooser comes back, latched, for it.
        std::function<void(const std::optional<PasteTarget>&)> reopenFor
            = [](const std::optional<PasteTarget>&) {};
        // Downloads stored GIFs again; null without reactions.
        std::function<ReactionController*()> reactions = [] { return nullptr; };
        // Where clips of the history are read off the main thread.
        std::function<Platform::SerialQueue&()> clipReader;
    };

    PasteFlow(const AppServices& services, bool demo, ClipAppModel& model, PasteDispatcher& paste,
        PasteTargets& targets, Links links);
    ~PasteFlow() override;

    // Chooses the row `id`; `plain` pastes its text alone.
    void choose(const QString& id, bool plain);
    // Puts a clip on the pasteboard for pasting, each item marked as this program's own write;
    // answers why it could not.
    std::optional<QString> write(const ClipSnapshot& snapshot, bool plain);
    // A paste that has not written yet is voided.
    void cancel();
    Platform::Generation::Token generation() const { return m_clipSelection.current(); }
    // How a choice in the chooser ended: the paste was sent, it reached no field (the status line
    // says why), the clip could not be read, or it was dropped unpasted (a newer choice or a
    // dismissal took its place, or the controller went away).
    enum class ChoiceOutcome { pasted, refused, unreadable, dropped };
    // Told exactly once for every choice the chooser acts on.
    std::function<void(const QString& rowID, ChoiceOutcome)> choiceAnswered
        = [](const QString&, ChoiceOutcome) {};
    // Whether a chosen clip is being read off the main thread now (tests wait for it).
    bool readingChoice() const { return m_choiceReads->load() > 0; }

private:
    struct Selection;

    // The rest of a choice, once its destination is known.
    void chooseFor(std::optional<PasteTarget> destination, const QString& id, bool plain,
        const std::shared_ptr<ClipStore>& store, const QUuid& record, ClipChooserMode mode);
    void runSelection(const std::shared_ptr<Selection>& selection);
    void downloadStoredGIF(const std::shared_ptr<Selection>& selection, const ReactionGIF& gif);
    void cancelStoredGIFDownload();
    void pasteSelection(const std::shared_ptr<Selection>& selection);
    void selectionFailed(const std::shared_ptr<Selection>& selection);
    void pasteFinished(const std::shared_ptr<Selection>& selection, const QString& outcome);

    AppServices m_services;
    bool m_demo;
    ClipAppModel& m_model;
    PasteDispatcher& m_paste;
    PasteTargets& m_targets;
    Links m_links;
    quint64 m_chooseGeneration = 0;
    Platform::Generation m_clipSelection;
    Platform::CancellationToken m_clipSelectionTask;
    std::shared_ptr<std::atomic<int>> m_choiceReads = std::make_shared<std::atomic<int>>(0);
    // The download of a GIF chosen from the history, while it runs.
    std::optional<ReactionTask> m_storedGIFDownload;
};

} // namespace Stashwell
