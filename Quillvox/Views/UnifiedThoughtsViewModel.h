#pragma once

#include "Quillvox/Models/Thought.h"
#include "Quillvox/Store/StoreError.h"
#include "Quillvox/Views/ThoughtAction.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QUuid>
#include <functional>
#include <memory>
#include <optional>

namespace Quillvox {

class HistoryPlaybackController;
class OutboxHoverProtection;
class OutboxMotion;
class ThoughtStore;

// The state of the Thoughts panel: which thoughts it lists (the outbox, or in library mode every
// thought filtered by the search), which one the reader shows, each thought's actions, and the
// delete confirmation and error that the view presents. The view binds to it and reports clicks,
// hovers and its own visibility; the program's model and coordinators reach it through the
// reaction methods and the callbacks.
class UnifiedThoughtsViewModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(
        bool libraryExpanded READ libraryExpanded WRITE setLibraryExpanded NOTIFY libraryExpandedChanged)
    Q_PROPERTY(bool captureActive READ captureActive NOTIFY captureActiveChanged)
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
    Q_PROPERTY(QString selectedText READ selectedText WRITE setSelectedText NOTIFY selectedTextChanged)
    Q_PROPERTY(bool searchFocused READ searchFocused WRITE setSearchFocused NOTIFY searchFocusedChanged)
    Q_PROPERTY(QString error READ errorText NOTIFY errorChanged)
    Q_PROPERTY(bool hasError READ hasError NOTIFY errorChanged)
    // The null UUID stands for none in the three ids below.
    Q_PROPERTY(QUuid selectedID READ selectedIDValue NOTIFY selectedIDChanged)
    Q_PROPERTY(QUuid pendingDelete READ pendingDeleteValue NOTIFY pendingDeleteChanged)
    Q_PROPERTY(QSet<QUuid> pendingPasteIDs READ pendingPasteIDs NOTIFY pendingPasteIDsChanged)
    Q_PROPERTY(QList<Quillvox::Thought> entries READ entries NOTIFY entriesChanged)

public:
    UnifiedThoughtsViewModel(ThoughtStore* store, OutboxMotion* motion, HistoryPlaybackController* playback,
        QObject* parent = nullptr);
    ~UnifiedThoughtsViewModel() override;

    // Set once by whoever creates the panel; each captures its target weakly.
    std::function<void(const Thought&)> onInsert = [](const Thought&) {};
    std::function<void(const Thought&)> onRetry = [](const Thought&) {};
    std::function<void(const Thought&)> onRead = [](const Thought&) {};
    std::function<void()> onExpand = [] {};
    std::function<void()> onClose = [] {};
    // Puts plain text on the pasteboard, as the user's own copy.
    std::function<void(const QString&)> copyToPasteboard;

    // Derived afresh on every read.
    QList<Thought> entries() const;
    std::optional<Thought> selected() const;
    QList<ThoughtAction> actions(const Thought& thought) const;

    bool libraryExpanded() const { return m_libraryExpanded; }
    void setLibraryExpanded(bool expanded);
    bool captureActive() const { return m_captureActive; }
    const QString& query() const { return m_query; }
    void setQuery(const QString& query);
    std::optional<QUuid> selectedID() const { return m_selectedID; }
    QUuid selectedIDValue() const { return m_selectedID.value_or(QUuid()); }
    const QString& selectedText() const { return m_selectedText; }
    void setSelectedText(const QString& text);
    bool searchFocused() const { return m_searchFocused; }
    void setSearchFocused(bool focused);
    const std::optional<QString>& error() const { return m_error; }
    QString errorText() const { return m_error.value_or(QString()); }
    bool hasError() const { return m_error.has_value(); }
    std::optional<QUuid> pendingDelete() const { return m_pendingDelete; }
    QUuid pendingDeleteValue() const { return m_pendingDelete.value_or(QUuid()); }
    const QSet<QUuid>& pendingPasteIDs() const { return m_pendingPasteIDs; }

    // What each row shows.
    bool isRowSelected(const QUuid& id) const;
    bool isRowDisabled(const QUuid& id) const { return m_pendingPasteIDs.contains(id); }
    bool isRowFading(const QUuid& id) const;

    // The program's model: every capture state counts; the other three only when they change.
    void captureStateChanged(bool recordingOrArming);
    void historySelectedThoughtIDChanged(const std::optional<QUuid>& id);
    void historyReadRequestIDChanged(const QUuid& request);
    void autoPlacingThoughtIDsChanged(const QSet<QUuid>& ids);

    // The view's reports.
    void rowClicked(const QUuid& id);
    void rowArchive(const QUuid& id);
    void rowHoverChanged(const QUuid& id, bool inside);
    void rowDisappeared(const QUuid& id);
    void pasteAtCursor();
    void perform(const ThoughtAction& action, const Thought& thought);
    void confirmDelete();
    void cancelDelete();
    void dismissError();
    // The panel left the screen (closed, hidden or minimised).
    void viewHidden();

signals:
    void libraryExpandedChanged();
    void captureActiveChanged();
    void queryChanged();
    void selectedIDChanged();
    void selectedTextChanged();
    void searchFocusedChanged();
    void errorChanged();
    void pendingDeleteChanged();
    void pendingPasteIDsChanged();
    void entriesChanged();

private:
    QList<Thought> entriesFor(const QString& query) const;
    void storeChanged();
    void reconcileEntries();
    void setSelectedID(const std::optional<QUuid>& id);
    void setError(const std::optional<QString>& message);
    void setPendingDelete(const std::optional<QUuid>& id);
    void report(const std::optional<StoreError>& failure);
    void stopPlayback();

    QPointer<ThoughtStore> m_store;
    QPointer<OutboxMotion> m_motion;
    QPointer<HistoryPlaybackController> m_playback;

    bool m_libraryExpanded = false;
    bool m_captureActive = false;
    QString m_query;
    std::optional<QUuid> m_selectedID;
    QString m_selectedText;
    std::optional<QString> m_error;
    std::optional<QUuid> m_pendingDelete;
    QSet<QUuid> m_pendingPasteIDs;
    bool m_searchFocused = false;

    // What the model delivered last (the outer optional: whether anything was delivered yet).
    std::optional<std::optional<QUuid>> m_lastHistorySelected;
    std::optional<QUuid> m_lastReadRequest;
    std::optional<QSet<QUuid>> m_lastAutoPlacing;

    QList<QUuid> m_entryIDs;
    QHash<QUuid, std::shared_ptr<OutboxHoverProtection>> m_hovers;
};

} // namespace Quillvox
