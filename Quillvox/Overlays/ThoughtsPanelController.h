#pragma once

#include "Quillvox/Overlays/ThoughtRowsModel.h"
#include "Quillvox/Views/UnifiedThoughtsViewModel.h"

#include <QObject>
#include <QPointer>
#include <QQuickTextDocument>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <optional>

class RecorderPresentation;

namespace Quillvox {

class AppModel;
class HistoryPlaybackController;
class OutboxMotion;
class OverlayPanel;
class ThoughtStore;

// What the Thoughts panel's view binds to: the panel's state (UnifiedThoughtsViewModel) fed by
// the program's model and the shared presentation, its rows, the reader's thought, the two
// alerts, and the view's reports passed on to the overlay coordinator. Made once by the overlay
// coordinator with the panel; main thread only.
//
// For the rest of the overlays it answers three things: where the panel's card is on screen
// (`cardFrame`), whether the user is moving or resizing the panel (`userHandling`), and when its content
// opens and closes (`opened`, `closed`).
class ThoughtsPanelController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the overlay coordinator")
    Q_PROPERTY(QAbstractListModel* rows READ rows CONSTANT)
    Q_PROPERTY(bool libraryExpanded READ libraryExpanded NOTIFY libraryExpandedChanged)
    Q_PROPERTY(bool thoughtsVisible READ thoughtsVisible NOTIFY thoughtsVisibleChanged)
    Q_PROPERTY(bool opensUp READ opensUp NOTIFY opensUpChanged)
    Q_PROPERTY(QString query READ query NOTIFY queryChanged)
    Q_PROPERTY(bool searchFocused READ searchFocused NOTIFY searchFocusedChanged)
    Q_PROPERTY(QString emptyText READ emptyText NOTIFY listChanged)
    Q_PROPERTY(int count READ count NOTIFY listChanged)
    Q_PROPERTY(bool hasReader READ hasReader NOTIFY readerChanged)
    Q_PROPERTY(QString readerID READ readerID NOTIFY readerChanged)
    Q_PROPERTY(QString readerText READ readerText NOTIFY readerChanged)
    Q_PROPERTY(QString readerAge READ readerAge NOTIFY readerChanged)
    Q_PROPERTY(QString selectedText READ selectedText NOTIFY selectedTextChanged)
    Q_PROPERTY(bool confirmingDelete READ confirmingDelete NOTIFY alertsChanged)
    Q_PROPERTY(bool hasError READ hasError NOTIFY alertsChanged)
    Q_PROPERTY(QString errorText READ errorText NOTIFY alertsChanged)
    Q_PROPERTY(bool userHandling READ userHandling NOTIFY userHandlingChanged)

public:
    struct Sources {
        AppModel& model;
        ThoughtStore& store;
        RecorderPresentation& presentation;
        OutboxMotion& motion;
        HistoryPlaybackController* playback = nullptr;
    };

    explicit ThoughtsPanelController(Sources sources, QObject* parent = nullptr);
    ~ThoughtsPanelController() override;

    // The program's actions on a thought (dictation core), each holding its target weakly.
    std::function<void(const Thought&)> onInsert = [](const Thought&) {};
    std::function<void(const Thought&)> onRetry = [](const Thought&) {};
    std::function<void(const Thought&)> onRead = [](const Thought&) {};
    // The overlay coordinator's: the mode toggle, minimising, moving and resizing the panel
    // (translations since the press, height growing downward; `ended` on release).
    std::function<void()> onExpand = [] {};
    std::function<void()> onClose = [] {};
    std::function<void(QSizeF, bool)> onDrag = [](QSizeF, bool) {};
    std::function<void(QSizeF, bool, const QString&)> onResize = [](QSizeF, bool, const QString&) {};

    UnifiedThoughtsViewModel& state() { return m_view; }
    const UnifiedThoughtsViewModel& state() const { return m_view; }
    QAbstractListModel* rows() { return &m_rows; }
    const ThoughtRowsModel& rowModel() const { return m_rows; }

    // The panel window this controller's view fills (set by the overlay coordinator).
    void setPanel(OverlayPanel* panel) { m_panel = panel; }
    // The drawn card on screen, in the overlays' bottom-left screen space: the panel's frame
    // less the margin left around the card for its shadow. Nothing while the panel is not on
    // screen. A thought that flies into the panel aims here.
    std::optional<QRectF> cardFrame() const;
    static constexpr double kCardMargin = 10;
    // The pointer is over the panel, a drag, resize or scroll of it is under way, or its reader
    // is open: what the user is looking at should not be archived away under them.
    bool userHandling() const;

    bool libraryExpanded() const;
    bool thoughtsVisible() const;
    bool opensUp() const;
    QString query() const { return m_view.query(); }
    bool searchFocused() const { return m_view.searchFocused(); }
    QString emptyText() const;
    int count() const { return m_rows.rowCount(); }
    bool hasReader() const { return m_reader.has_value(); }
    QString readerID() const;
    QString readerText() const { return m_reader ? m_reader->transcript : QString(); }
    QString readerAge() const;
    QString selectedText() const { return m_view.selectedText(); }
    bool confirmingDelete() const { return m_view.pendingDelete().has_value(); }
    bool hasError() const { return m_view.hasError(); }
    QString errorText() const { return m_view.errorText(); }

    // The action menu of a listed thought: {kind, label, enabled, destructive} in menu order.
    Q_INVOKABLE QVariantList actionsFor(const QString& id) const;
    // Runs the action of `kind` (a ThoughtAction::Kind, as "kind" in `actionsFor`) on the thought.
    Q_INVOKABLE void perform(const QString& id, int kind);
    // Pops the action menu up at a point of the screen (top-left, as the view reports it).
    Q_INVOKABLE void showActions(const QString& id, qreal screenX, qreal screenY);

    // Sets the reader's line height: `multiple` × `fontSize` for every line, or 7 points between
    // lines when `multiple` is 0 or less (a text edit has no line height of its own).
    Q_INVOKABLE static void styleReaderText(QQuickTextDocument* document, qreal multiple, qreal fontSize);

    // The view's reports.
    Q_INVOKABLE void setQuery(const QString& query);
    Q_INVOKABLE void setSearchFocused(bool focused);
    Q_INVOKABLE void setSelectedText(const QString& text);
    Q_INVOKABLE void clickRow(const QString& id);
    Q_INVOKABLE void archiveRow(const QString& id);
    Q_INVOKABLE void hoverRow(const QString& id, bool inside);
    Q_INVOKABLE void rowGone(const QString& id);
    Q_INVOKABLE void pasteAtCursor();
    Q_INVOKABLE void copySelection();
    Q_INVOKABLE void confirmDelete();
    Q_INVOKABLE void cancelDelete();
    Q_INVOKABLE void dismissError();
    Q_INVOKABLE void expand();
    Q_INVOKABLE void close();
    Q_INVOKABLE void drag(qreal width, qreal height, bool ended);
    Q_INVOKABLE void resize(qreal width, qreal height, bool ended, const QString& corner);
    Q_INVOKABLE void setPanelHovered(bool hovered);

signals:
    void libraryExpandedChanged();
    void thoughtsVisibleChanged();
    void opensUpChanged();
    void queryChanged();
    void searchFocusedChanged();
    void listChanged();
    void readerChanged();
    void selectedTextChanged();
    void alertsChanged();
    void userHandlingChanged();
    // The panel's content began to open, or to close.
    void opened();
    void closed();

private:
    std::optional<Thought> listed(const QString& id) const;
    void entriesChanged();
    void selectionChanged();
    void visibilityChanged();
    void setFlag(bool& flag, bool value);
    void updateHandling();

    AppModel& m_model;
    RecorderPresentation& m_presentation;
    UnifiedThoughtsViewModel m_view;
    ThoughtRowsModel m_rows;
    OverlayPanel* m_panel = nullptr;
    std::optional<Thought> m_reader;
    bool m_dragging = false;
    bool m_resizing = false;
    bool m_lastHandling = false;
};

} // namespace Quillvox
